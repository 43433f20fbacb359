#!/usr/bin/env bash
# The tests' scaffold (scaffold.sh) on small scripts of its own: what a passing and a failing
# script print, and whether the work folder is removed or kept; the same way out on SIGTERM; a
# missing tool skipping before any folder is made; and a script started in a terminal running
# without it.
#
# Usage: scaffold_test.sh
# Exit status 0 passed, 1 failed.
# shellcheck disable=SC2016  # the scripts' lines are written as they are, for the scripts
set -u

support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-scaffold-test.XXXXXX")
failures=0
n=0
trap 'rm -rf "$top"' EXIT

fail() {
  failures=$((failures + 1))
  echo "FAIL ($name): $*"
}

# Each script is this prologue and its case's lines. Under `set -u`, as every script that
# sources the scaffold.
prologue='set -u
me=child
source "$support/scaffold.sh"
'

# name | the script's lines | its exit status | what it prints: standard output, then "2>" and
# standard error ("\n" between lines, WORK for the work folder) | the work folder kept
cases=(
  'passed|scaffold child
finish|0|child: passed|no'
  'failed|scaffold child
fail "the thing"
fail another
echo "failures $failures"
finish|1|FAIL: the thing\nFAIL: another\nfailures 2\nchild: logs kept in WORK|yes'
  'a named case, its own words|scaffold child --kept "pictures and logs kept in"
case_name=first
fail "the thing"
finish|1|FAIL (first): the thing\nchild: pictures and logs kept in WORK|yes'
  'to standard error|scaffold child --stderr
fail "the thing"
exit 1|1|2>FAIL: the thing\nchild: logs kept in WORK|yes'
  'gave up|scaffold child
echo said >"$work/server.out"
give_up "no server" server
echo "not reached"|1|FAIL: no server\n--- server: standard output\nsaid\n--- server: standard error\n---\nchild: logs kept in WORK|yes'
  'SIGTERM|scaffold child
echo ready >ready
while :; do sleep 0.05; done
echo "not reached"|1|child: logs kept in WORK|yes'
  'a missing tool|need sh no-such-tool-of-ours
scaffold child|77|child: skipped, no-such-tool-of-ours is not installed|no'
)

for c in "${cases[@]}"; do
  IFS='|' read -r -d '' name lines want_status want_output kept <<<"$c"
  kept=${kept%$'\n'}
  dir=$top/case-$((++n))
  mkdir -p "$dir/tmp"
  printf '%s%s\n' "$prologue" "$lines" >"$dir/child.sh"
  (cd "$dir" && exec env TMPDIR="$dir/tmp" support="$support" bash child.sh >out 2>err) &
  child=$!
  if [ "$name" = SIGTERM ]; then
    for _ in $(seq 500); do [ -e "$dir/ready" ] && break; sleep 0.01; done
    kill -TERM "$child"
  fi
  wait "$child"
  status=$?

  [ "$status" -eq "$want_status" ] || fail "exit status $status, not $want_status"
  folders=$(ls -A "$dir/tmp")
  if [ "$kept" = yes ]; then
    [[ $folders == vellmora-child.* && $folders != *$'\n'* ]] ||
      fail "not one work folder kept but: ${folders:-none}"
  else
    [ -z "$folders" ] || fail "left behind: $folders"
  fi
  work_dir=$dir/tmp/$folders
  expected_out=${want_output%%2>*}
  expected_err=
  [[ $want_output == *2\>* ]] && expected_err=${want_output#*2>}
  for stream in out err; do
    [ "$stream" = out ] && want=$expected_out || want=$expected_err
    want=$(printf '%b' "${want//WORK/$work_dir}")
    got=$(cat "$dir/$stream")
    [ "$got" = "$want" ] || fail "standard $stream is"$'\n'"$got"$'\n'"-- not"$'\n'"$want"
  done
done

# Started in a terminal (a pty of script(1)'s, as a person's shell has one), a script has it
# neither as its controlling terminal nor as its standard input, and keeps its arguments (those
# it took before it sourced the scaffold too) and its exit status; and, unless it leads the
# terminal's session (as script makes it), its PID and process group too, so that CTest knows it
# and Ctrl+C reaches it.
name="started in a terminal"
dir=$top/terminal
mkdir -p "$dir/tmp"
cat >"$dir/child.sh" <<'EOF'
set -u
option=no
[ "$1" = --option ] && shift && option=yes
me=child
source "$support/scaffold.sh"
scaffold child
{ : </dev/tty; } 2>/dev/null && fail "it has a controlling terminal"
[ -t 0 ] && fail "its standard input is a terminal"
group=$(ps -o pgid= -p $$)
echo "$$ ${group//[[:space:]]/} $# $1 $option"
[ "$2" = fail ] && fail "as asked"
finish
EOF
in_terminal() {
  (
    set -o pipefail
    cd "$dir" && TMPDIR="$dir/tmp" support="$support" script -qec "$1" /dev/null </dev/null |
      tr -d '\r' >out
  )
}
in_terminal "bash child.sh --option 'a b' pass"
status=$?
[ "$status" -eq 0 ] || fail "leading its session: exit status $status, not 0"
[[ $(cat "$dir/out") == *" 2 a b yes"$'\n'"child: passed" ]] ||
  fail "leading its session: standard output is $(cat "$dir/out")"
in_terminal 'bash child.sh --option "a b" fail & echo "$! $$"; wait $!'
status=$?
[ "$status" -eq 1 ] || fail "as a job: exit status $status, not 1"
{ read -r started group && read -r said; } <"$dir/out"
[ "$said" = "$started $group 2 a b yes" ] ||
  fail "as a job: started as $started in group $group, it said \"$said\""

if ((failures)); then
  echo "scaffold_test.sh: $failures check(s) failed"
  exit 1
fi
echo "scaffold_test.sh: $((${#cases[@]} + 2)) scripts ended as expected"
