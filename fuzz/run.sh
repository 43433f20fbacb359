#!/usr/bin/env bash
# Builds the fuzzers with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# BUILD_DIR, then runs them side by side for SECONDS on JOBS cores (default: every core), each
# target in libFuzzer's fork mode with its share of the workers, on a working corpus in
# BUILD_DIR/corpus/TARGET (seeded from fuzz/TARGET/corpus and kept between runs). Prints, for each
# target, the inputs it ran, their rate per core, the coverage and the corpus it reached. Inputs
# that fail are kept in BUILD_DIR/artifacts/TARGET/, the fuzzers' logs in BUILD_DIR/logs/.
#
# The sessions target is built apart, in BUILD_DIR/sessions, with the drawing left out of its
# coverage and its sanitizers (fuzz/sessions/drawing.ignore): the graphics target fuzzes the
# drawing with every check, and a session spends most of its time drawing.
#
# usage: fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]     (make fuzz, make fuzz-long)
# With FUZZ_RESULTS=FILE it also writes the figures to FILE, as Markdown.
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
results=${FUZZ_RESULTS:-}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: SECONDS must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi
if ! [[ $jobs =~ ^[0-9]+$ ]] || [ "$jobs" -lt 1 ]; then
  echo "fuzz: JOBS must be a whole number of cores, not '$jobs'" >&2
  exit 2
fi
for target in "${targets[@]}"; do
  case $target in
    graphics | sessions | script) ;;
    *)
      echo "fuzz: no fuzz target '$target' (graphics, sessions, script)" >&2
      exit 2
      ;;
  esac
done

scratch=$(mktemp -d /tmp/vellmora-fuzz-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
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
# build DIR "EXTRA CXX FLAGS" TARGET...: configures DIR for fuzzing and builds the targets.
build() {
  local dir=$1 extra=$2
  shift 2
  if ! cmake -S "$source_dir" -B "$dir" -DVELLMORA_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS=$sanitizers" "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $extra $sanitizers" \
    "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    echo "fuzz: configuring $dir failed" >&2
    return 1
  fi
  # The font generators run during the build, instrumented too; their exit-time leaks don't
  # matter.
  if ! ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" --target "$@" -j "$jobs" \
    >"$scratch/build.log" 2>&1; then
    tail -n 60 "$scratch/build.log" >&2
    echo "fuzz: building the fuzzers in $dir failed" >&2
    return 1
  fi
}

declare -A binary
main_targets=()
for target in "${targets[@]}"; do
  if [ "$target" = sessions ]; then
    ignore=$here/sessions/drawing.ignore
    build "$build_dir/sessions" \
      "-fsanitize-coverage-ignorelist=$ignore -fsanitize-ignorelist=$ignore" fuzz-sessions ||
      exit 1
    binary[sessions]=$build_dir/sessions/fuzz/fuzz-sessions
  else
    main_targets+=("fuzz-$target")
    binary[$target]=$build_dir/fuzz/fuzz-$target
  fi
done
if [ ${#main_targets[@]} -gt 0 ]; then build "$build_dir" "" "${main_targets[@]}" || exit 1; fi

# The cores, shared by what an input of each costs (fuzz/RESULTS.md): per core, the sessions and
# the graphics target run some 600 to 700 inputs a second each, the script reader some 16,000;
# the reader's share is two in fifteen, so that its inputs, the cheapest, still make most of the
# executions. Every target gets one core at least.
declare -A weight=([graphics]=6 [sessions]=7 [script]=2) workers
total_weight=0
for target in "${targets[@]}"; do total_weight=$((total_weight + weight[$target])); done
for target in "${targets[@]}"; do
  share=$(((jobs * weight[$target] + total_weight / 2) / total_weight))
  workers[$target]=$((share < 1 ? 1 : share))
done

for target in "${targets[@]}"; do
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
  # Fork mode stops at the first fault of any kind (by default it would only count timeouts and
  # running out of memory); its workers write their temporary corpora under TMPDIR.
  TMPDIR=$scratch "${binary[$target]}" -fork="${workers[$target]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
    "${extra[@]}" -artifact_prefix="$artifacts/" "$corpus" "$here/$target/corpus" >"$log" 2>&1 &
  pids+=($!)
done

declare -A result
for i in "${!targets[@]}"; do
  wait "${pids[$i]}"
  result[${targets[$i]}]=$?
done
pids=()

# The last progress line of a fork-mode run:
#   #EXECUTIONS: cov: C ft: F corp: N exec/s R oom/timeout/crash: a/b/c time: Ts job: J ...
field() { sed -n "s/.* $2:\{0,1\} \([0-9]*\).*/\1/p" <<<"$1"; }

status=0 all=0
rows=()
printf '%-9s %5s %12s %9s %9s %9s %7s  %s\n' target cores executions "per core/s" coverage \
  features corpus result
for target in "${targets[@]}"; do
  line=$(grep -E '^#[0-9]+: cov: ' "$build_dir/logs/$target.log" | tail -n 1)
  executions=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$line")
  executions=${executions:-0}
  all=$((all + executions))
  rate=$((executions / seconds / workers[$target]))
  if [ "${result[$target]}" -eq 0 ]; then
    verdict=clean
  else
    verdict="FAULT (exit ${result[$target]})"
    status=1
  fi
  cov=$(field "$line" cov) ft=$(field "$line" ft) corp=$(field "$line" corp)
  printf '%-9s %5d %12d %9d %9s %9s %7s  %s\n' "$target" "${workers[$target]}" "$executions" \
    "$rate" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$verdict"
  rows+=("| $target | ${workers[$target]} | $executions | $rate | ${cov:-?} | ${ft:-?} | ${corp:-?} | $verdict |")
done
summary=$(printf '%d executions in %d s on %d cores' "$all" "$seconds" "$jobs")
echo "$summary"

for target in "${targets[@]}"; do
  [ "${result[$target]}" -eq 0 ] && continue
  echo "--- $target: the end of $build_dir/logs/$target.log:" >&2
  tail -n 40 "$build_dir/logs/$target.log" >&2
  echo "--- the failing input is in $build_dir/artifacts/$target/" >&2
done

# The figures go at the end of FUZZ_RESULTS, in place of the last long run's: what comes before
# that heading is kept.
if [ -n "$results" ]; then
  heading="## The last long run"
  {
    # What comes before the heading, without its blank lines at the end.
    [ -f "$results" ] && sed "/^$heading\$/,\$d" "$results" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
    echo
    echo "$heading"
    echo
    echo "Written by \`fuzz/run.sh\` (\`make fuzz-long\`): every target side by side for $seconds s,"
    echo "each in libFuzzer's fork mode on its share of the cores."
    echo
    echo "- machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- $summary"
    echo
    echo "| target | cores | executions | per core a second | coverage | features | corpus | result |"
    echo "|---|---:|---:|---:|---:|---:|---:|---|"
    printf '%s\n' "${rows[@]}"
  } >"$scratch/results" && cp "$scratch/results" "$results" || {
    echo "fuzz: cannot write $results" >&2
    status=1
  }
fi
exit "$status"
