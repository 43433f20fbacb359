#!/usr/bin/env bash
# Each manual page renders, with man's and groff's warnings on, without one warning, and names
# every option its program's --help names.
#
# Usage: man_test.sh PAGE PROGRAM [PAGE PROGRAM]...
# Exit status 0 passed, 1 failed, 77 skipped (man is not installed).
set -u

if ! command -v man >/dev/null 2>&1; then
  echo "man_test: skipped, man is not installed"
  exit 77
fi
render() { LC_ALL=C.UTF-8 MANWIDTH=80 man "$@"; }
failed=0
pages=0
while [ $# -ge 2 ]; do
  page=$1 program=$2
  shift 2
  name=$(basename "$page")
  ((++pages))
  warnings=$(render --warnings=all -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $name renders with warnings:"
    echo "$warnings"
    failed=1
  fi
  # man hyphenates and adjusts; the options are looked for in the text unbroken.
  text=$(render -l "$page" 2>/dev/null | sed 's/‐/-/g')
  for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$text" || {
      echo "FAIL: $name does not name $option, which $(basename "$program") --help names"
      failed=1
    }
  done
done
[ "$failed" -eq 0 ] && echo "man_test: $pages pages render cleanly and name every option"
exit "$failed"
