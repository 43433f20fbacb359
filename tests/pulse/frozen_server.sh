#!/usr/bin/env bash
# The real program playing to a sound server that stops answering (a PulseAudio daemon of our
# own, stopped with SIGSTOP): in the middle of the reveal's high tone, and during the output's
# rest after a silence, just before the key that would open it again. Either way the program
# must go on as if nothing had happened (the reveal drawn on time) and end by itself after the
# About screen's countdown, with status 0, while the server is still stopped.
#
# Usage: frozen_server.sh PROGRAM
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=${1:?usage: frozen_server.sh PROGRAM}
me=frozen_server.sh
title='Vellmora I'
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../support/xvfb.sh"
source "$here/../support/sound_server.sh"
need Xvfb xdotool import $(sound_server_tools pulseaudio)

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-frozen.XXXXXX")
xvfb_pid=
program_pid=
failed=0

# The server's processes go on or stop together.
signal_server() {
  local p
  for p in "${sound_server_pids[@]}"; do kill "-$1" "$p" 2>/dev/null; done
}

cleanup() {
  [ "$BASHPID" = "$$" ] || return
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  signal_server CONT
  stop_sound_server
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "$me: logs kept in $work"
  fi
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM

fail() {
  failed=1
  echo "FAIL: $*"
}

start_xvfb "$work" || {
  fail "Xvfb did not start"
  exit 1
}
unset VELLMORA_VOLUME

# One run: the server stopped at moment $2 (tone: 0.4 s after Enter, in the high tone; rest:
# 3 s after the window came, the output resting, just before Enter).
run_case() {
  local name=$1 moment=$2 _
  start_sound_server "$work/$name" pulseaudio || {
    fail "$name: the sound server did not start"
    return
  }
  SDL_AUDIODRIVER=pulseaudio "$program" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  if ! await_window "$program_pid" 10; then
    fail "$name: no window within 10 s"
    return
  fi
  if [ "$moment" = rest ]; then
    sleep 3
    signal_server STOP
    xdotool key --window "$window" Return
  else
    xdotool key --window "$window" Return
    sleep 0.4
    signal_server STOP
  fi
  sleep 1.6
  local ball
  ball=$(window_pixel 122 266)
  [ "$ball" = ffffff ] || fail "$name: the reveal's white ball is not there 2 s after Enter (#$ball)"
  xdotool key --window "$window" x
  # The About screen's 9 s, and the end.
  for _ in $(seq 130); do
    alive "$program_pid" || break
    sleep 0.1
  done
  if alive "$program_pid"; then
    fail "$name: still running 13 s after x (in $(cat "/proc/$program_pid/wchan" 2>/dev/null))"
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid"
  local status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
  signal_server CONT
  stop_sound_server
}

run_case tone tone
run_case rest rest
if [ "$failed" -ne 0 ]; then
  show_logs tone rest
  exit 1
fi
echo "$me: passed"
