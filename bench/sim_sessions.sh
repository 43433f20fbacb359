#!/usr/bin/env bash
# Whole sessions a second on the virtual PC, on one core: one vellmora-sim process per session
# (the baseline: the loader, the libraries and the first page faults paid every time) against
# many sessions in one process. A session is the program from start to end: Enter, the symbol,
# T, Enter again, X and the About screen's countdown; no trace, no shots.
#
# Usage: bench/sim_sessions.sh BUILD_DIR [OTHER_SIM...]
#   OTHER_SIM: more builds of vellmora-sim (a static one, say), measured the same way in the
#   same run, next to BUILD_DIR/vellmora-sim.
#   RUNS (default 5) rounds, each measuring every case once, in turn; SINGLE (default 300)
#   sessions for one process each, BATCH (default 3000) sessions in one process.
# Prints, for each case, sessions a second as min/median/max over the rounds, and the ratio to
# the baseline of the same round (min/median/max). Exit status 0 done, 1 failed, 2 usage.
set -uo pipefail

build=${1:?usage: bench/sim_sessions.sh BUILD_DIR [OTHER_SIM...]}
shift
sims=()
for sim in "$build/vellmora-sim" "$@"; do sims+=("$(realpath -m -- "$sim")"); done
runs=${RUNS:-5}
single=${SINGLE:-300}
batch=${BATCH:-3000}
for n in "$runs" "$single" "$batch"; do
  if ! [[ $n =~ ^[1-9][0-9]*$ ]]; then
    echo "sim_sessions.sh: RUNS, SINGLE and BATCH are whole numbers above 0, not '$n'" >&2
    exit 2
  fi
done
for sim in "${sims[@]}"; do
  if [ ! -x "$sim" ]; then
    echo "sim_sessions.sh: $sim is missing: build first" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-sim-sessions.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '10 key enter\n2500 key t\n2600 key enter\n5000 key x\n' >"$work/session.script"
# The same script under as many names as sessions are run: each a run of its own.
for ((i = 0; i < batch || i < single; i++)); do echo session.script; done >"$work/list"

# One core, the same for every case: the first this script may run on.
core=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[,-].*//')
pin=()
[ -n "$core" ] && pin=(taskset -c "$core")

# Seconds the command takes, to the microsecond; its status must be 0.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null || return 1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

spread() { sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.0f / %.0f / %.0f", v[1], m, v[NR] }'; }
ratios() { sort -g | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'; }

# The cases: for each build, one process per session and all sessions in one process.
names=()
for sim in "${sims[@]}"; do
  names+=("$sim, one process a session" "$sim, $batch in one process")
done

cd "$work" || exit 1
declare -A rate
for ((r = 1; r <= runs; r++)); do
  for ((s = 0; s < ${#sims[@]}; s++)); do
    sim=${sims[s]}
    t=$(seconds "${pin[@]}" xargs -n 1 -a <(head -n "$single" list) "$sim") || {
      echo "sim_sessions.sh: $sim failed a session" >&2
      exit 1
    }
    rate[$r,$((2 * s))]=$(awk -v n="$single" -v t="$t" 'BEGIN { printf "%.1f", n / t }')
    mapfile -t scripts < <(head -n "$batch" list)
    t=$(seconds "${pin[@]}" "$sim" "${scripts[@]}") || {
      echo "sim_sessions.sh: $sim failed a session" >&2
      exit 1
    }
    rate[$r,$((2 * s + 1))]=$(awk -v n="$batch" -v t="$t" 'BEGIN { printf "%.1f", n / t }')
  done
done

echo "Whole sessions a second on one core${core:+ (core $core)}, over $runs rounds;"
echo "the ratio is to the first line's, round by round."
echo
echo "| case | sessions/s min / median / max | ratio min / median / max |"
echo "|---|---|---|"
for ((c = 0; c < ${#names[@]}; c++)); do
  line=$(for ((r = 1; r <= runs; r++)); do echo "${rate[$r,$c]}"; done | spread)
  ratio=$(for ((r = 1; r <= runs; r++)); do
    awk -v a="${rate[$r,$c]}" -v b="${rate[$r,0]}" 'BEGIN { printf "%.4f\n", a / b }'
  done | ratios)
  echo "| ${names[c]} | $line | $ratio |"
done
