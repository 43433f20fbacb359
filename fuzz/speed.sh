#!/usr/bin/env bash
# How fast one fuzz target runs on one core: RUNS runs of SECONDS each, every one from the seed
# corpus alone in a fresh working corpus, one process each (no fork mode), the runs side by side.
# Prints the executions a second of each run, then the min, median and max. Comparing two builds
# means running both in the same call of this script, so that they share the machine's load.
#
# usage: fuzz/speed.sh RUNS SECONDS NAME=FUZZER:SEEDS[:OPTIONS]...
#   e.g. fuzz/speed.sh 3 60 sessions=build/fuzz/sessions/fuzz/fuzz-sessions:fuzz/sessions/corpus
# OPTIONS are libFuzzer's, comma-separated (-len_control=0,-max_len=512).
set -uo pipefail

runs=${1:?usage: speed.sh RUNS SECONDS NAME=FUZZER:SEEDS[:OPTIONS]...}
seconds=${2:?usage: speed.sh RUNS SECONDS NAME=FUZZER:SEEDS[:OPTIONS]...}
shift 2
work=$(mktemp -d /tmp/vellmora-fuzz-speed-XXXXXX)
trap 'rm -rf "$work"' EXIT

for spec in "$@"; do
  name=${spec%%=*}
  IFS=: read -r fuzzer seeds options <<<"${spec#*=}"
  IFS=, read -ra extra <<<"${options:-}"
  for ((i = 1; i <= runs; i++)); do
    mkdir -p "$work/$name-$i"
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${extra[@]}" -artifact_prefix="$work/$name-$i-" "$work/$name-$i" "$seeds" \
      >"$work/$name-$i.log" 2>&1 &
  done
done
wait

for spec in "$@"; do
  name=${spec%%=*}
  rates=()
  for ((i = 1; i <= runs; i++)); do
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name-$i.log")
    rates+=($((${executions:-0} / seconds)))
  done
  mapfile -t sorted < <(printf '%s\n' "${rates[@]}" | sort -n)
  printf '%-20s runs: %s  min %s  median %s  max %s\n' "$name" "${rates[*]}" "${sorted[0]}" \
    "${sorted[$((runs / 2))]}" "${sorted[$((runs - 1))]}"
done
