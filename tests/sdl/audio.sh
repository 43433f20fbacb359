#!/usr/bin/env bash
# The real program's sound, as the desktop host plays it: the program in a real X window (Xvfb),
# its speaker recorded through SDL's file output, Enter pressed to select the ball. The reveal
# must sound a 345 Hz tone for 30 ms, then a 3500 Hz tone for 900 ms, and nothing else; then X,
# and the About screen ends the program by itself.
#
# SDL writes the sound into a pipe, where TONE_ANALYSIS notes when each piece of it arrives:
# SDL's file output takes its samples as it sleeps, not at the rate it claims, and the tones are
# timed by the wall clock.
#
# Usage: audio.sh PROGRAM TONE_ANALYSIS
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=${1:?usage: audio.sh PROGRAM TONE_ANALYSIS}
analysis=${2:?usage: audio.sh PROGRAM TONE_ANALYSIS [sanitized]}
# A sanitizer build runs its audio thread late now and then: a tone change can slip by a
# further buffer there, so such builds get 10 ms where the real program gets 5.
ms_tolerance=5
[ "${3:-}" = sanitized ] && ms_tolerance=10
me=audio.sh
title='Vellmora I'
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
need Xvfb xdotool mkfifo

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-audio.XXXXXX")
xvfb_pid=
program_pid=
recorder_pid=
failed=0

cleanup() {
  # Only the script itself, never a child that was about to become another program.
  [ "$BASHPID" = "$$" ] || return
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  [ -n "$recorder_pid" ] && kill -KILL "$recorder_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "audio.sh: recording and logs kept in $work"
  fi
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM

fail() {
  failed=1
  echo "FAIL: $*"
}

# Waits for process $1 to end, for at most $2 s; sets status, or returns 1 if it is still running.
await_exit() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    alive "$pid" || break
    sleep 0.1
  done
  alive "$pid" && return 1
  wait "$pid"
  status=$?
}

# --- an X server of our own, on a display number it picks itself ---
if ! start_xvfb "$work"; then
  fail "Xvfb did not start"
  exit 1
fi
# The sound as the program makes it: SDL's own pacing, the volume the host starts with.
unset SDL_DISKAUDIODELAY VELLMORA_VOLUME

# --- the speaker into a pipe, and the recorder at its other end ---
mkfifo "$work/speaker" || exit 1
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker"
"$analysis" record "$work/speaker" "$work/capture.raw" "$work/capture.times" \
  >"$work/recorder.out" 2>"$work/recorder.err" &
recorder_pid=$!

"$program" >"$work/program.out" 2>"$work/program.err" </dev/null &
program_pid=$!
if ! await_window "$program_pid" 10; then
  if alive "$program_pid"; then
    fail "no visible window named \"$title\" that stayed for 0.3 s within 10 s"
  else
    wait "$program_pid"
    fail "the program ended (status $?) without showing a window named \"$title\""
    program_pid=
  fi
  alive "$xvfb_pid" || echo "  (the X server $DISPLAY has ended: $(cat "$work/xvfb.log"))"
  show_logs program recorder
  exit 1
fi

# A moment on the try screen first, so that the recording starts in silence.
sleep 0.5
xdotool key --window "$window" Return
# The tones take under a second; then X, and the About screen's 9 s.
sleep 2
xdotool key --window "$window" x
if await_exit "$program_pid" 15; then
  program_pid=
  [ "$status" -eq 0 ] || fail "the program's exit status is $status, not 0"
else
  fail "the program was still running 15 s after X"
fi
# Its end closes the pipe, which ends the recording.
if await_exit "$recorder_pid" 5; then
  recorder_pid=
  [ "$status" -eq 0 ] || fail "the recorder failed (status $status)"
else
  fail "the recording did not end with the program: did it ever open its sound output?"
fi
if [ "$failed" -ne 0 ]; then
  show_logs program recorder
  exit 1
fi

# --- the tones ---
if "$analysis" --times "$work/capture.times" --ms-tolerance "$ms_tolerance" "$work/capture.raw" \
  345:30 3500:900 \
  >"$work/tones" 2>"$work/analysis.err"; then
  cat "$work/analysis.err"
else
  fail "the reveal's tones are not the ones expected:"
  cat "$work/analysis.err"
  show_logs program recorder
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "audio.sh: passed"
