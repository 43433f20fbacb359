#!/usr/bin/env bash
# Builds the fuzzers with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# BUILD_DIR, then runs each one for SECONDS on a working corpus in BUILD_DIR/corpus/TARGET (seeded
# from fuzz/TARGET/corpus and kept between runs), and prints how many inputs each ran. Inputs that
# fail are kept in BUILD_DIR/artifacts/TARGET/.
#
# usage: fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]     (make fuzz FUZZ_SECONDS=...)
# Exit status: 0 when every fuzzer ran clean, 1 when one found a fault, 77 without clang or
# libFuzzer.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build_dir=${1:-$source_dir/build/fuzz}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(graphics sessions script)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: SECONDS must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi

scratch=$(mktemp -d /tmp/vellmora-fuzz-XXXXXX)
fuzzer_pid=
cleanup() {
  if [ -n "$fuzzer_pid" ]; then kill "$fuzzer_pid" 2>/dev/null; wait "$fuzzer_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# clang and its libFuzzer runtime (Debian: clang, libclang-rt-14-dev) are needed for this only.
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped, clang++ is not installed" >&2
  exit 77
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
  >"$scratch/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
  echo "fuzz: skipped, clang++ cannot link libFuzzer (is libclang-rt-14-dev installed?):" >&2
  cat "$scratch/probe.log" >&2
  exit 77
fi

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if ! cmake -S "$source_dir" -B "$build_dir" -DVELLMORA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$sanitizers" "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $sanitizers" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log" >&2
  echo "fuzz: configuring $build_dir failed" >&2
  exit 1
fi
# The font generators run during the build, instrumented too; their exit-time leaks don't matter.
if ! ASAN_OPTIONS=detect_leaks=0 cmake --build "$build_dir" --target fuzzers -j "$jobs" \
  >"$scratch/build.log" 2>&1; then
  tail -n 60 "$scratch/build.log" >&2
  echo "fuzz: building the fuzzers in $build_dir failed" >&2
  exit 1
fi

status=0
printf '%-10s %12s %10s %8s  %s\n' target executions "exec/s" seconds result
for target in "${targets[@]}"; do
  binary=$build_dir/fuzz/fuzz-$target
  seeds=$here/$target/corpus
  if [ ! -x "$binary" ] || [ ! -d "$seeds" ]; then
    echo "fuzz: no fuzz target '$target'" >&2
    status=1
    continue
  fi
  corpus=$build_dir/corpus/$target
  artifacts=$build_dir/artifacts/$target
  log=$build_dir/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # Room for a whole input of each: 40 graphics calls, 64 session events. A session costs tens
  # of milliseconds, so its inputs are long from the start rather than grown slowly: that is
  # what gets the program past its first screens.
  case $target in
    graphics) extra=(-max_len=2048) ;;
    sessions) extra=(-len_control=0 -max_len=512) ;;
    *) extra=() ;;
  esac
  start=$SECONDS
  # In the background only so that the trap above can stop it on every way out.
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${extra[@]}" -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1 &
  fuzzer_pid=$!
  wait "$fuzzer_pid"
  result=$?
  fuzzer_pid=
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ "$result" -eq 0 ]; then
    verdict=clean
  else
    verdict="FAULT (exit $result)"
    status=1
  fi
  printf '%-10s %12s %10s %8s  %s\n' "$target" "${executions:-?}" "${rate:-?}" \
    $((SECONDS - start)) "$verdict"
  if [ "$result" -ne 0 ]; then
    echo "--- the end of $log:" >&2
    tail -n 40 "$log" >&2
    echo "--- the failing input is in $artifacts/" >&2
  fi
done
exit "$status"
