#!/usr/bin/env bash
# Whole sessions of the real program on the headless PC under valgrind's memcheck: no invalid
# access, no use of uninitialised memory, and no leak (definite, indirect or possible) by the
# end; and the session really ran to its end, as its trace shows.
#
# Usage: memory.sh VELLMORA_SIM
# Exit status 0 passed, 1 failed, 77 skipped (valgrind missing).

set -u

sim=${1:?usage: memory.sh VELLMORA_SIM}
me=memory.sh
# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scaffold.sh"
need valgrind
scaffold memory

# name | options | script (";" between lines) | exit status | trace lines that must be there
cases=(
  "Enter, T, Enter, X||10 key enter;1500 key T;1600 key enter;3100 key X|0|sound 3500;graph 640 480;exit 0"
  "the failure screen and a key|--adapter none|100 key x|1|getch 120;exit 1"
)

for c in "${cases[@]}"; do
  IFS='|' read -r case_name options script want_status wanted <<<"$c"
  tr ';' '\n' <<<"$script" >"$work/script"
  # shellcheck disable=SC2086  # the options are words
  valgrind --quiet --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --track-origins=yes "$sim" $options --trace "$work/trace" "$work/script" \
    >"$work/out" 2>"$work/valgrind"
  status=$?
  if [ "$status" -eq 99 ]; then
    fail "valgrind found errors or leaks:"
    cat "$work/valgrind"
    continue
  fi
  [ "$status" -eq "$want_status" ] || {
    fail "exit status $status, not $want_status"
    cat "$work/valgrind"
  }
  IFS=';' read -ra lines <<<"$wanted"
  for l in "${lines[@]}"; do
    grep -q " $l\$" "$work/trace" || fail "the trace has no \"$l\": the session did not run to its end"
  done
  # Two reveals in the first session: its second try was played too.
  if [ "$want_status" -eq 0 ] && [ "$(grep -c ' sound 3500$' "$work/trace")" -ne 2 ]; then
    fail "$(grep -c ' sound 3500$' "$work/trace") reveals in the trace, not 2"
  fi
  echo "$case_name: clean ($(wc -l <"$work/trace") trace lines, exit status $status)"
done

finish
