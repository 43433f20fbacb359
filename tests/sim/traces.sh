#!/usr/bin/env bash
# Whole sessions on the virtual PC, each traced event for event against the trace it gave when
# it was written (sessions/NAME.script and NAME.trace): what the program does, and when, to the
# hundredth of a millisecond, must not change with the PC's insides. The first line of a script,
# "# options: ...", holds the simulator's options.
#
# Usage: traces.sh VELLMORA_SIM SESSIONS_DIR
#   With VELLMORA_WRITE_TRACES=1 it writes the traces anew instead (after a change that is meant
#   to change them; say why in the commit).
# Exit status 0 passed, 1 failed.
set -u

sim=$(realpath "${1:?usage: traces.sh VELLMORA_SIM SESSIONS_DIR}")
dir=$(realpath "${2:?usage: traces.sh VELLMORA_SIM SESSIONS_DIR}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-traces.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0 count=0
for script in "$dir"/*.script; do
  name=$(basename "$script" .script)
  read -ra options < <(sed -n '1s/^# options://p' "$script")
  ((++count))
  if [ "${VELLMORA_WRITE_TRACES:-}" = 1 ]; then
    (cd "$work" && "$sim" "${options[@]}" --trace "$dir/$name.trace" "$script")
    echo "traces.sh: wrote $name.trace"
    continue
  fi
  (cd "$work" && "$sim" "${options[@]}" --trace "$work/$name.trace" "$script" >/dev/null 2>&1)
  if ! diff -u "$dir/$name.trace" "$work/$name.trace" >"$work/$name.diff"; then
    echo "FAIL: $name: the trace differs"
    head -n 40 "$work/$name.diff"
    failed=1
  fi
done
[ "${VELLMORA_WRITE_TRACES:-}" = 1 ] && exit 0
[ "$failed" -eq 0 ] && echo "traces.sh: $count sessions trace as before"
exit "$failed"
