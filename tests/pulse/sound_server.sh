#!/usr/bin/env bash
# The private sound server that tests/pulse/run.sh and bench/run.sh play to
# (tests/support/sound_server.sh), without the program: it comes up with its one sink in the
# program's format, a client's stream shows in the stream reader while it plays and is gone once
# it has ended, the samples a client plays reach the monitor's recording untouched (the
# reveals are timed on them), and stopping the server leaves none of its processes behind.
#
# Usage: sound_server.sh pulseaudio|pipewire
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

kind=${1:?usage: sound_server.sh pulseaudio|pipewire}
me=sound_server.sh
rate=48000
# shellcheck source=tests/support/sound_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/sound_server.sh"

# shellcheck disable=SC2046
need $(sound_server_tools "$kind") pacat perl

scaffold server
recorder_pid=
player_pid=
end_on_exit player_pid recorder_pid

start_sound_server "$work" "$kind" "$rate" ||
  give_up "the $kind server did not come up" "${sound_server_logs[@]}"
server_pids=("${sound_server_pids[@]}")

sink=$(pactl list short sinks 2>&1)
[ "$(grep -c . <<<"$sink")" = 1 ] || fail "not one sink but: $sink"
grep -q "^[0-9]*	listener	.*	float32le 1ch ${rate}Hz" <<<"$sink" ||
  fail "the sink is not listener in float32le, one channel, $rate Hz: $sink"

read_streams
[ "$stream_count" = 0 ] || fail "$stream_count stream(s) before any client played: $stream_list"

# A second of sound no server would make up: a ramp through every level, in the sink's format,
# after a tenth of a second of silence so that the stream's start cannot cut into it.
perl -e 'my $n = 48000; print pack("f<*", (0) x 4800, map { 0.9 * ($_ / $n) - 0.45 } 0 .. $n - 1)' \
  >"$work/signal.raw"
perl -e 'my $n = 48000; print pack("f<*", map { 0.9 * ($_ / $n) - 0.45 } 0 .. $n - 1)' \
  >"$work/expected.raw"

parec --device=listener.monitor --format=float32le --channels=1 --rate=$rate --latency-msec=10 \
  --raw >"$work/capture.raw" 2>"$work/recorder.err" &
recorder_pid=$!
pacat --playback --format=float32le --channels=1 --rate=$rate --raw --latency-msec=20 \
  --client-name=player "$work/signal.raw" >"$work/player.out" 2>"$work/player.err" &
player_pid=$!

# While it plays (1.1 s), its stream is on the server.
sleep 0.5
read_streams
[ "$stream_count" = 1 ] || fail "$stream_count stream(s) while one client played: $stream_list"
if ! wait_until 10 "" has_ended "$player_pid"; then
  fail "the player still runs 10 s after it began"
else
  wait "$player_pid" || fail "the player failed: $(cat "$work/player.err")"
fi
player_pid=
sleep 0.3
read_streams
[ "$stream_count" = 0 ] || fail "$stream_count stream(s) after the client ended: $stream_list"
kill -TERM "$recorder_pid" 2>/dev/null
wait "$recorder_pid" 2>/dev/null
recorder_pid=

# The ramp, sample for sample, somewhere in the recording.
perl -e 'local $/; open(my $c, "<", $ARGV[0]) or exit 2; open(my $e, "<", $ARGV[1]) or exit 2;
  my ($capture, $expected) = (<$c>, <$e>); exit(index($capture, $expected) >= 0 ? 0 : 1)' \
  "$work/capture.raw" "$work/expected.raw" ||
  fail "the recording ($(($(stat -c %s "$work/capture.raw") / 4)) samples) does not hold the samples played, untouched"

stop_sound_server
for p in "${server_pids[@]}"; do
  alive "$p" && fail "server process $p still runs after the server was stopped"
done
[ -S "$work/pulse/native" ] && pactl info >/dev/null 2>&1 &&
  fail "the server still answers after it was stopped"

[ "$failed" -eq 0 ] || show_logs "${sound_server_logs[@]}"
finish "($kind)"
