#!/usr/bin/env bash
# What a listener hears from the real program on a real sound server: a server of our own
# (tests/support/sound_server.sh: a PulseAudio daemon, or PipeWire with pipewire-pulse) with one
# null sink, whose monitor is recorded, and the program in a real X window (Xvfb) playing to it
# through SDL's pulseaudio driver. Two reveals (Enter, T, Enter), then X and the About screen's
# countdown to the end. Each reveal, the first as much as the second, must sound 345 Hz for
# 30 ms, then 3500 Hz for 900 ms, with at most 0.2 ms between, timed by the sound server's own
# clock: the recording's samples. The program must hold no stream on the server while it is
# silent: between the reveals, during the countdown, and after its end.
#
# Usage: run.sh [--report] [--server pulseaudio|pipewire] [--ms-tolerance MS] PROGRAM
#        REVEAL_ANALYSIS
#   --report  prints every measurement and the stream samples, and exits 0 whatever they are
#             (1 only when they could not be taken)
#   --server  the sound server to play to (default pulseaudio)
#   --ms-tolerance  how far each tone's length may be from its 30 or 900 ms (default 1)
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

usage='usage: run.sh [--report] [--server pulseaudio|pipewire] [--ms-tolerance MS] PROGRAM REVEAL_ANALYSIS'
report=0
server=pulseaudio
ms_tolerance=1
while [ $# -gt 0 ]; do
  case $1 in
    --report) report=1 ;;
    --server)
      server=${2:?$usage}
      shift
      ;;
    --ms-tolerance)
      ms_tolerance=${2:?$usage}
      shift
      ;;
    *) break ;;
  esac
  shift
done
case $server in pulseaudio | pipewire) ;; *)
  echo "$usage" >&2
  exit 2
  ;;
esac
program=${1:?$usage}
analysis=${2:?$usage}
me=run.sh
title='Vellmora I'
rate=48000
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tests/support/xvfb.sh
source "$here/../support/xvfb.sh"
# shellcheck source=tests/support/sound_server.sh
source "$here/../support/sound_server.sh"

# shellcheck disable=SC2046
need $(sound_server_tools "$server") Xvfb xdotool

scaffold pulse --kept "recording and logs kept in"
recorder_pid=
program_pid=
end_on_exit program_pid recorder_pid

# --- a sound server of our own: every path it or a client could use is in $work ---
unset VELLMORA_VOLUME SDL_AUDIO_DEVICE_NAME
start_sound_server "$work" "$server" "$rate" || give_up "the sound server did not come up"

# --- the recording: the sink's monitor, as the server's clock takes it, from before the start ---
parec --device=listener.monitor --format=float32le --channels=1 --rate=$rate --latency-msec=10 \
  --raw --client-name=listener >"$work/capture.raw" 2>"$work/recorder.err" &
recorder_pid=$!

# Where the recording is now, in samples: what has reached the file.
recorded() {
  echo $(($(stat -c %s "$work/capture.raw") / 4))
}

# Once a fifth of a second has come in, the recording runs.
# shellcheck disable=SC2317  # called by wait_until
recording_runs() {
  (($(recorded) >= rate / 5))
}
wait_until 10 "$recorder_pid" recording_runs ||
  give_up "the recording did not start within 10 s" recorder "${sound_server_logs[@]}"

# --- an X server of our own, and the program in it ---
start_xvfb "$work" || give_up "Xvfb did not start"
SDL_AUDIODRIVER=pulseaudio "$program" >"$work/program.out" 2>"$work/program.err" </dev/null &
program_pid=$!
if ! await_window "$program_pid" 10; then
  alive "$program_pid" &&
    give_up "no visible window named \"$title\" that stayed for 0.3 s within 10 s" program
  wait "$program_pid"
  status=$?
  program_pid=
  give_up "the program ended (status $status) without showing a window named \"$title\"" program
fi

# Sleeps until the moment $1 (an EPOCHREALTIME) plus the seconds that follow it.
sleep_until() {
  local left
  left=$(awk -v now="$EPOCHREALTIME" \
    'BEGIN { t = -now; for (i = 1; i < ARGC; i++) t += ARGV[i]; printf "%.3f", (t > 0 ? t : 0) }' "$@")
  sleep "$left"
}

# The reveal's tones end 30 ms + 900 ms (and the drawing between) after the key.
tones=0.95
declare -a mark_args=()
declare -A seen_streams=() stream_lists=()
# Notes the program's streams at this moment, under name $1, and where the recording is.
sample_streams() {
  read_streams
  seen_streams[$1]=$stream_count
  stream_lists[$1]=$stream_list
  mark_args+=(--mark "$1:$(recorded)")
}

# A moment on the try screen first, so that the recording starts in silence.
sleep 0.5
first=$EPOCHREALTIME
xdotool key --window "$window" Return
sleep_until "$first" "$tones" 2.2
sample_streams between
sleep_until "$first" "$tones" 2.5
xdotool key --window "$window" t
sleep 0.5
second=$EPOCHREALTIME
xdotool key --window "$window" Return
sleep_until "$second" "$tones" 2.5
exit_key=$EPOCHREALTIME
xdotool key --window "$window" x
sleep_until "$exit_key" 4
sample_streams countdown

# The About screen's 9 s, then the end.
wait_until 15 "" has_ended "$program_pid"
ended="after $(awk -v a="$exit_key" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"
if alive "$program_pid"; then
  ended="killed, still running 15 s after X"
  kill -KILL "$program_pid" 2>/dev/null
fi
wait "$program_pid"
status=$?
program_pid=
# The server notices a client gone as soon as its socket closes; a moment for that.
sleep 0.5
sample_streams after

alive "$recorder_pid" ||
  give_up "the recorder ended before the program did" recorder "${sound_server_logs[@]}"
sound_server_alive ||
  give_up "the sound server ended before the program did" "${sound_server_logs[@]}"
kill -TERM "$recorder_pid" 2>/dev/null
wait "$recorder_pid" 2>/dev/null
recorder_pid=

# --- what was heard ---
echo "program: exit status $status, $ended"
for moment in between countdown after; do
  echo "program streams $moment: ${seen_streams[$moment]}"
  [ -n "${stream_lists[$moment]}" ] && sed 's/^/  /' <<<"${stream_lists[$moment]}"
done
"$analysis" --rate "$rate" --reveals 2 --tones 345:30,3500:900 --max-gap-ms 0.2 \
  --ms-tolerance "$ms_tolerance" \
  "${mark_args[@]}" "$work/capture.raw" >"$work/analysis.out" 2>"$work/analysis.err"
analysis_status=$?
cat "$work/analysis.out" "$work/analysis.err"
[ "$analysis_status" -eq 2 ] && give_up "the recording could not be analysed"
[ "$report" -eq 1 ] && exit 0

[ "$status" -eq 0 ] || fail "the program's exit status is $status, not 0"
[ "$analysis_status" -eq 0 ] || fail "the reveals are not the ones expected"
for moment in between countdown after; do
  [ "${seen_streams[$moment]}" = 0 ] ||
    fail "the program has ${seen_streams[$moment]} stream(s) on the server $moment" \
      "(between: 2.2 s after the first reveal; countdown: 4 s after X; after: after its end)"
done
[ "$failed" -eq 0 ] || show_logs program "${sound_server_logs[@]}"
finish
