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
# shellcheck source=tests/support/xvfb.sh
source "$here/../support/xvfb.sh"
# shellcheck source=tests/support/sound_server.sh
source "$here/../support/sound_server.sh"
# shellcheck disable=SC2046
need Xvfb xdotool import $(sound_server_tools pulseaudio)

scaffold frozen
program_pid=
end_on_exit program_pid

# The server's processes go on or stop together.
signal_server() {
  local p
  for p in "${sound_server_pids[@]}"; do kill "-$1" "$p" 2>/dev/null; done
}

start_x
unset VELLMORA_VOLUME

# One run: the server stopped at moment $2 (tone: 0.4 s after Enter, in the high tone; rest:
# 3 s after the window came, the output resting, just before Enter).
run_case() {
  local name=$1 moment=$2
  start_sound_server "$work/$name" pulseaudio || {
    fail "$name: the sound server did not start"
    stop_sound_server
    return
  }
  SDL_AUDIODRIVER=pulseaudio "$program" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  if ! await_window "$program_pid" 10; then
    fail "$name: no window within 10 s"
    end_pids program_pid
    stop_sound_server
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
  if ! wait_until 13 "" has_ended "$program_pid"; then
    fail "$name: still running 13 s after x (in $(cat "/proc/$program_pid/wchan" 2>/dev/null))"
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid"
  local status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
  # The server still stopped: stop_sound_server continues it before it ends it.
  stop_sound_server
}

run_case tone tone
run_case rest rest
[ "$failed" -eq 0 ] || show_logs tone rest
finish
