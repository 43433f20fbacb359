#!/usr/bin/env bash
# The whole suite, RUNS times in a row at full parallelism, while a second copy of it (another
# build of the same source, in SECOND_BUILD) runs beside it over and over on the same machine:
# the X servers, sound recordings, terminals and scratch files of two suites side by side.
# Prints one line a run and "N passed, N failed" at the end; the logs of a failed run are kept.
#
# Usage: tests/soak.sh BUILD SECOND_BUILD [RUNS]   (make soak: build/dev, build/soak, 20)
# Exit status 0 when every run of BUILD passed, 1 otherwise.
set -u

build=${1:?usage: soak.sh BUILD SECOND_BUILD [RUNS]}
second=${2:?usage: soak.sh BUILD SECOND_BUILD [RUNS]}
runs=${3:-20}
jobs=${JOBS:-$(nproc)}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-soak.XXXXXX")

echo "soak: building the second copy in $second"
cmake -S "$source_dir" -B "$second" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/second-configure.log" &&
  cmake --build "$second" -j "$jobs" >"$logs/second-build.log" || {
  echo "soak: the second copy did not build; see $logs"
  exit 1
}

# The second copy, until told to stop; its failures are counted too, as a sign of trouble.
(
  trap 'exit 0' TERM
  n=0
  while :; do
    ((++n))
    if ctest --test-dir "$second" -j "$jobs" --output-on-failure >"$logs/second-$n.log" 2>&1; then
      rm -f "$logs/second-$n.log"
      echo pass >>"$logs/second-results"
    else
      echo fail >>"$logs/second-results"
    fi
  done
) &
beside=$!
trap 'kill -TERM "$beside" 2>/dev/null' EXIT

passed=0 failed=0
for ((run = 1; run <= runs; run++)); do
  start=$SECONDS
  if ctest --test-dir "$build" -j "$jobs" --output-on-failure >"$logs/run-$run.log" 2>&1; then
    ((++passed))
    rm -f "$logs/run-$run.log"
    echo "soak: run $run passed ($((SECONDS - start)) s)"
  else
    ((++failed))
    echo "soak: run $run FAILED ($((SECONDS - start)) s):"
    grep -E '^\s+[0-9]+ - ' "$logs/run-$run.log"
  fi
done
kill -TERM "$beside" 2>/dev/null
wait "$beside" 2>/dev/null
# grep -c prints 0 (and fails) when nothing matches; nothing at all when there is no file yet.
beside_runs=$(grep -c . "$logs/second-results" 2>/dev/null)
beside_failed=$(grep -c fail "$logs/second-results" 2>/dev/null)
beside_runs=${beside_runs:-0} beside_failed=${beside_failed:-0}
echo "soak: the copy beside it ran $beside_runs times, $beside_failed failed"
[ "$failed" -eq 0 ] && [ "$beside_failed" -eq 0 ] && rm -rf "$logs" || echo "soak: logs in $logs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
