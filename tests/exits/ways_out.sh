#!/usr/bin/env bash
# Every way the outside world can end the real program, at one of its moments:
#   ball_wait  the wait for the ball to be chosen, right after the window appears
#   tone       the reveal's high tone (3500 Hz, from about 40 ms to 940 ms after Enter)
#   bar        the Try again / Exit bar (from about 1.2 s after Enter)
#   countdown  the About screen counting down from 9 (x pressed in the bar)
# There, the window's close button ends the program within 100 ms with status 0 and its sound
# silent at the end; SIGINT, SIGTERM and SIGHUP end it as killed by that signal (status
# 128 + n) with its window gone; and the X server going away ends it promptly by itself, with
# no core dump. The sound is recorded through SDL's file output, which writes exactly what the
# speaker's audio callback makes, so that a tone left on shows in the recording.
#
# Usage: ways_out.sh MOMENT PROGRAM CLOSE_WINDOW SOUND_TAIL [sanitized]
#   sanitized: PROGRAM is built with the sanitizers, whose own work at the end takes a good part
#   of the 100 ms; the close is then allowed 300 ms (the 100 ms hold for the plain build).
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

moment=${1:?usage: ways_out.sh MOMENT PROGRAM CLOSE_WINDOW SOUND_TAIL}
program=${2:?usage: ways_out.sh MOMENT PROGRAM CLOSE_WINDOW SOUND_TAIL}
close_window=${3:?usage: ways_out.sh MOMENT PROGRAM CLOSE_WINDOW SOUND_TAIL}
sound_tail=${4:?usage: ways_out.sh MOMENT PROGRAM CLOSE_WINDOW SOUND_TAIL}
sanitized=${5:-}
me="ways_out.sh $moment"
case $moment in
  ball_wait | tone | bar | countdown) ;;
  *)
    echo "$me: unknown moment (ball_wait, tone, bar or countdown)"
    exit 2
    ;;
esac

# shellcheck source=tests/exits/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need Xvfb xdotool import

# From sending the close request to reaping the process.
close_limit_ms=100
if [ "$sanitized" = sanitized ]; then
  close_limit_ms=300
  echo "$me: a sanitizer build: the close is allowed $close_limit_ms ms, not 100"
fi
# A signal or a lost X server must end it promptly; far longer than it takes, short of a hang.
prompt_limit_s=2

declare -a summary=()

# Statuses of a process killed by a signal whose default action dumps core.
core_statuses=" $((128 + 3)) $((128 + 4)) $((128 + 5)) $((128 + 6)) $((128 + 7)) $((128 + 8))"
core_statuses+=" $((128 + 11)) $((128 + 24)) $((128 + 25)) $((128 + 31)) "

# Brings the program from the ball wait to $moment, and checks that it is there where the
# screen can tell.
reach_moment() {
  local name=$1
  case $moment in
    ball_wait)
      expect_pixel "$name" 600 400 ffffff "the try screen's background" || return
      ;;
    tone)
      xdotool key --window "$window" Return
      # The middle of the high tone.
      sleep 0.4
      ;;
    bar | countdown)
      xdotool key --window "$window" Return
      sleep 1.8
      expect_pixel "$name" 122 266 ffffff "the reveal's white ball, 1.8 s after Enter" || return
      if [ "$moment" = bar ]; then
        expect_pixel "$name" 5 5 '!aaaaaa' "the bar, not yet the About screen" || return
      else
        xdotool key --window "$window" x
        sleep 1.5
        expect_pixel "$name" 5 5 aaaaaa "the About screen's grey, 1.5 s after x" || return
      fi
      ;;
  esac
}

# Whether (x, y) of the window is of colour rrggbb (or, with "!rrggbb", of any other); fails if not.
expect_pixel() {
  local name=$1 x=$2 y=$3 want=$4 what=$5 c
  c=$(window_pixel "$x" "$y")
  if [ "${want#!}" != "$want" ]; then
    [ "$c" != "${want#!}" ] && return 0
  else
    [ "$c" = "$want" ] && return 0
  fi
  fail "$name: ($x, $y) is #$c; expected $what (#$want)"
  return 1
}

# Checks the recording NAME.raw: the sound made so far fits the moment (the check that the
# moment was really reached where the screen cannot show it), and nothing sounds after the end.
# With `quiet_end`, the recording must also end in silence: the speaker was silenced before
# the sound output closed.
check_sound() {
  local name=$1 quiet_end=${2:-}
  read_sound "$name" || return
  recording_stopped "$name"
  # The reveal sounds 930 ms in all: a short beep, then the high tone. The file output keeps
  # time by sleeping between buffers, not by a clock, so the length recorded is near that only.
  case $moment in
    ball_wait)
      at_most "$sound_ms" 0 || fail "$name: $sound_ms ms of sound before the ball was chosen"
      ;;
    tone)
      if at_most "$sound_ms" 100 || at_most 700 "$sound_ms"; then
        fail "$name: $sound_ms ms of sound, so the end did not come during the high tone"
      fi
      ;;
    bar | countdown)
      at_most 750 "$sound_ms" || fail "$name: only $sound_ms ms of the reveal's 930 ms of sound"
      ;;
  esac
  # The speaker places its stop at the sample, and closes the output once a whole buffer (512
  # samples) of silence has followed the one with the fade-out: a close that cut the tone, or
  # the fade, ends on sound or on less silence than that.
  if [ -n "$quiet_end" ] && ((${silent_samples:-0} < 512)); then
    fail "$name: a tone was left sounding: the recording ends in sound or in its fade" \
      "(silent tail ${silent_samples:-0} samples, not a whole buffer of 512)"
  fi
}

# Starts the program, brings it to $moment and ends it there with function $3, which sets `sent`
# (the time it acted) or fails; a watchdog kills the program if it has not ended $2 s later. Sets
# status and took (ms from `sent` to the reaping); returns 1, the program ended, when a step
# failed.
end_at_moment() {
  local name=$1 limit=$2 how=$3
  start_program "$name" || return
  if ! reach_moment "$name"; then
    end_pids program_pid
    return 1
  fi
  arm_watchdog "$name" "$limit"
  if ! "$how" "$name"; then
    disarm_watchdog
    end_pids program_pid
    return 1
  fi
  await_exit "$name" || return
  took=$(ms_between "$sent" "$ended")
}

# The ways to end it, for end_at_moment.
# shellcheck disable=SC2317
send_close() {
  sent=$("$close_window" "$window") && return 0
  fail "$1: could not send the close request"
  return 1
}

# shellcheck disable=SC2317
send_signal() {
  sent=$EPOCHREALTIME
  kill -s "$sig" "$program_pid"
  return 0
}

# shellcheck disable=SC2317
kill_x() {
  sent=$EPOCHREALTIME
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

case_close() {
  local name=${moment}_close sent took
  end_at_moment "$name" 5 send_close || return
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
  at_most "$took" "$close_limit_ms" ||
    fail "$name: ended $took ms after the close request, not within $close_limit_ms ms"
  window_gone || fail "$name: the window is still there"
  check_sound "$name" quiet_end
  summary+=("$(printf '%-9s close      status %3d  reaped %6.1f ms after the close request;' \
    "$moment" "$status" "$took") sound ${sound_ms:-?} ms, then silence ${silent_tail:-?} ms")
}

case_signal() {
  local sig=$1 name=${moment}_$1 sent took want
  want=$((128 + $(kill -l "$sig")))
  end_at_moment "$name" "$prompt_limit_s" send_signal || return
  [ "$status" -eq "$want" ] || fail "$name: exit status $status, not $want (128 + SIG$sig)"
  window_gone || fail "$name: the window is still there after SIG$sig"
  check_sound "$name"
  summary+=("$(printf '%-9s SIG%-7s status %3d  reaped %6.1f ms after the signal' \
    "$moment" "$sig" "$status" "$took")")
}

case_x_gone() {
  local name=${moment}_x_gone sent took
  end_at_moment "$name" "$prompt_limit_s" kill_x || return
  if [[ $core_statuses == *" $status "* ]]; then
    fail "$name: killed by SIG$(kill -l "$status") (status $status) when the X server went away"
    show_logs "$name"
  fi
  check_sound "$name"
  summary+=("$(printf '%-9s X gone     status %3d  reaped %6.1f ms after the X server was killed' \
    "$moment" "$status" "$took")")
}

start_x
case_close
for sig in INT TERM HUP; do case_signal "$sig"; done
# Last: it takes our X server with it.
case_x_gone

printf '%s\n' "${summary[@]}"
finish
