#!/usr/bin/env bash
# Every file of the build that README.md and HACKING.md name (build/...) exists: run it once
# the README's own commands have made them (make test, make package, make web).
#
# Usage: tests/newcomer/readme_paths.sh [SOURCE_DIR]
# Exit status 0 passed, 1 failed.
set -u

source_dir=$(realpath "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}")
cd "$source_dir" || exit 1
failed=0 checked=0
for doc in README.md HACKING.md; do
  [ -f "$doc" ] || continue
  while IFS=: read -r line path; do
    ((++checked))
    if [ ! -e "$path" ]; then
      echo "FAIL: $doc:$line names $path, which does not exist"
      failed=1
    fi
  done < <(grep -noE 'build/[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*' "$doc" | sed 's/[.]$//' | sort -u)
done
[ "$failed" -eq 0 ] && echo "readme_paths.sh: all $checked files of the build named exist"
exit "$failed"
