#!/usr/bin/env bash
# CPU use of the real program while the ball waits, and the input latency of the desktop host's
# polls, both under Xvfb. Usage: bench/poll-idle.sh BUILD_DIR
set -euo pipefail
build=${1:-build/dev}
vellmora=$build/src/vellmora
latency=$build/bench/poll_latency

number_file=$(mktemp)
vellmora_pid=
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$number_file" 2>/dev/null &
xvfb=$!
trap 'kill $vellmora_pid $xvfb 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  sleep 0.05
done
export DISPLAY=:$(head -n1 "$number_file")

"$vellmora" &
vellmora_pid=$!
timeout 10 xdotool search --sync --name "Vellmora I" >/dev/null
sleep 1  # the try screen is drawn; the ball waits from here on
ticks=$(getconf CLK_TCK)
read -r -a before < "/proc/$vellmora_pid/stat"
sleep 5
read -r -a after < "/proc/$vellmora_pid/stat"
used=$(( (after[13] + after[14]) - (before[13] + before[14]) ))
awk -v u="$used" -v t="$ticks" 'BEGIN { printf "ball wait CPU (real program, 5 s): %.2f%% of one core\n", 100 * u / t / 5 }'
kill "$vellmora_pid"
wait "$vellmora_pid" 2>/dev/null || true
vellmora_pid=

"$latency"
