#!/usr/bin/env bash
# Several scripts in one vellmora-sim process: each runs on a fresh PC exactly as it would in a
# process of its own. For every batch below, each script is first run alone (in folder "alone",
# its trace in traces/NAME.trace), then all of them in one process (in folder "batch", with
# --trace-dir traces), and the two folders must hold the same bytes: the traces, the shots, what
# was said on standard error, one after the other, and the summary lines, one per script, with
# the worst status as the batch's. A run that leaves anything behind (a try half played, keys
# not read, a button held, a screen drawn) shows in the run after it.
#
# Then the command lines that are wrong as a whole: they end at once with status 2, nothing run.
#
# Usage: batch.sh VELLMORA_SIM SESSIONS_DIR
# Exit status 0 passed, 1 failed.
set -u

sim=$(realpath "${1:?usage: batch.sh VELLMORA_SIM SESSIONS_DIR}")
sessions=$(realpath "${2:?usage: batch.sh VELLMORA_SIM SESSIONS_DIR}")
me=batch.sh
# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scaffold.sh"
scaffold batch --kept kept

# The scripts, in one folder that both runs name alike: the recorded sessions, and some of our
# own. Their "# options:" lines are comments here: each batch gives every script its options.
mkdir "$work/scripts"
cp "$sessions"/*.script "$work/scripts/"
cd "$work/scripts" || exit 1
# Every stage drawn and shot, to the end of the About screen.
printf '%s\n' '500 shot session-try.png' '600 key enter' '2500 shot session-reveal.png' \
  '2600 key t' '3000 shot session-again.png' '3100 key enter' '5000 key x' \
  '6000 shot session-about.png' >whole-session.script
# Ends in the second try's ball wait: the symbol array half redrawn, the pointer shown.
printf '%s\n' '10 move 123 166' '20 key enter' '2500 key t' '3000 shot second-try.png' \
  '3010 down left' >second-try.script
# A bad line after good ones: nothing of it runs, its shot is not written.
printf '%s\n' '10 key enter' '20 shot never.png' '30 jump 5' >bad-line.script
# A shot that cannot be written, and the session goes on to its end.
printf '%s\n' '10 shot a-folder' '20 key enter' '2000 shot lost-then-written.png' \
  '3000 key x' >lost-shot.script
# What standard input gives, when it is the SCRIPT "-".
printf '%s\n' '50 key a b c' '100 key enter enter' '120 shot from-stdin.png' '4000 key x' \
  >stdin.input
cd "$work" || exit 1

all=(scripts/whole-session.script scripts/second-try.script scripts/bad-line.script
  scripts/lost-shot.script scripts/click-the-ball-twice.script scripts/ega-without-a-mouse.script
  scripts/failure-screen-unanswered.script scripts/held-click-then-nothing.script
  scripts/keys-typed-ahead.script scripts/no-graphics.script)
reversed=()
for ((i = ${#all[@]} - 1; i >= 0; i--)); do reversed+=("${all[i]}"); done

# name | options | trace folder | scripts, in order (- is standard input)
cases=(
  "every script||traces|${all[*]}"
  "every script the other way round||traces|${reversed[*]}"
  "mid-try runs before fresh ones|--clock 1234567890|traces|scripts/second-try.script scripts/whole-session.script scripts/held-click-then-nothing.script scripts/keys-typed-ahead.script scripts/held-click-then-nothing.script.copy scripts/click-the-ball-twice.script"
  "no graphics|--adapter none|traces|${all[*]}"
  "EGA without a mouse|--adapter ega --no-mouse --clock 0|traces|${reversed[*]}"
  "a limit that cuts most sessions short|--limit 2600|traces|${all[*]}"
  "standard input among files||traces|scripts/second-try.script - scripts/whole-session.script"
  "traces into a missing folder||missing|scripts/whole-session.script scripts/bad-line.script scripts/second-try.script"
)
cp scripts/held-click-then-nothing.script scripts/held-click-then-nothing.script.copy

outcome() {
  case $1 in
    2) echo "bad script" ;;
    3) echo "limit" ;;
    4) echo "lost output" ;;
    *) echo "exit $1" ;;
  esac
}

# The trace file --trace-dir gives a script: its file name without the last extension.
trace_name() {
  local base=${1##*/}
  [ "$1" = - ] && base=stdin
  [[ $base == ?*.* ]] && base=${base%.*}
  echo "$base.trace"
}

for c in "${cases[@]}"; do
  IFS='|' read -r case_name options traces list <<<"$c"
  read -ra options <<<"$options"
  read -ra scripts <<<"$list"
  rm -rf alone batch
  mkdir -p alone/a-folder batch/a-folder
  [ "$traces" = traces ] && mkdir alone/traces batch/traces
  worst=0 args=()
  for s in "${scripts[@]}"; do
    [ "$s" = - ] && arg=- || arg=../$s
    args+=("$arg")
    (cd alone && "$sim" "${options[@]}" --trace "$traces/$(trace_name "$s")" "$arg" \
      <../scripts/stdin.input 2>>stderr)
    status=$?
    ((status > worst)) && worst=$status
    echo "'$arg': $(outcome "$status")" >>alone/stdout
  done
  (cd batch && "$sim" "${options[@]}" --trace-dir "$traces" "${args[@]}" \
    <../scripts/stdin.input >stdout 2>stderr)
  status=$?
  [ "$status" -eq "$worst" ] || fail "the batch's status is $status, the worst alone was $worst"
  if ! diff -r alone batch >"$work/diff"; then
    fail "the batch left other files than the runs alone did:"
    head -n 40 "$work/diff"
  fi
  # Both could be wrong alike: the runs alone must have done what the scripts say.
  case $case_name in
    "every script")
      grep -q ' exit 0$' alone/traces/whole-session.trace ||
        fail "the whole session did not end"
      [ -s alone/session-about.png ] || fail "no shot of the About screen"
      [ ! -e alone/never.png ] || fail "a script with a bad line ran"
      grep -q "bad-line.script:3: unknown action 'jump'" alone/stderr ||
        fail "no message for the bad line"
      grep -q "^'../scripts/lost-shot.script': lost output$" alone/stdout ||
        fail "the lost shot was not reported"
      ;;
    "traces into a missing folder")
      grep -q "cannot write trace missing/whole-session.trace: No such file" alone/stderr ||
        fail "no message for the lost trace"
      ;;
  esac
  [ "$failed" -eq 0 ] && echo "$case_name: ${#scripts[@]} scripts as alone, status $status"
done

# --- Command lines wrong as a whole: status 2 at once, and nothing run ----------------------
# name | arguments | what standard error says
wrong=(
  "no script||expected a SCRIPT"
  "one trace for two scripts|--trace t s.script s.script|--trace takes one script's trace"
  "both kinds of trace|--trace t --trace-dir d s.script|--trace and --trace-dir exclude each other"
  "an empty trace folder|--trace-dir= s.script|bad trace folder ''"
  "standard input twice|- s.script -|standard input can be read as one SCRIPT only"
  "two traces of one name|--trace-dir d s.script x/s.txt|scripts s.script and x/s.txt would both write trace d/s.trace"
  "a bad option after the scripts|s.script s.script --adapter cga|unknown adapter 'cga'"
  "an unknown option|s.script --fast s.script|unrecognized option '--fast'"
)
for c in "${wrong[@]}"; do
  IFS='|' read -r case_name args message <<<"$c"
  read -ra args <<<"$args"
  rm -rf wrong && mkdir -p wrong/x wrong/d
  printf '10 shot ran.png\n' >wrong/s.script
  cp wrong/s.script wrong/x/s.txt
  (cd wrong && "$sim" "${args[@]}" </dev/null >stdout 2>stderr)
  status=$?
  [ "$status" -eq 2 ] || fail "status $status, not 2"
  grep -qF -- "$message" wrong/stderr || fail "standard error lacks \"$message\": $(cat wrong/stderr)"
  grep -q '^usage: vellmora-sim' wrong/stderr || fail "no usage on standard error"
  [ ! -s wrong/stdout ] || fail "something on standard output: $(cat wrong/stdout)"
  [ ! -e wrong/ran.png ] || fail "a script ran"
done
[ "$failed" -eq 0 ] && echo "${#wrong[@]} wrong command lines end at once with status 2"

# Summary lines that cannot be written are lost output, though every script ran well.
case_name="summary lines to a full disk"
rm -rf wrong && mkdir wrong && printf '10 key enter\n1000 key x\n' >wrong/s.script
(cd wrong && "$sim" s.script s.script >/dev/full 2>stderr)
status=$?
[ "$status" -eq 4 ] || fail "status $status, not 4"
grep -q "cannot write to standard output: No space left on device" wrong/stderr ||
  fail "standard error lacks the reason: $(cat wrong/stderr)"

finish
