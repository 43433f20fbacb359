#!/usr/bin/env bash
# The real program started with standard input, output or error closed (or all three), in a real
# X window: it must run a whole session and end by itself with status 0, though it has things
# to say on standard error (a bad VELLMORA_VOLUME, a screenshot that cannot be saved) and no
# stream to say them on. A closed stream's number must not go to the X connection, whose
# protocol the messages would then corrupt: the program would wait for ever for the server's
# answer. And --help with standard output closed says it could not write, and ends with 1.
#
# Usage: closed_streams.sh PROGRAM
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=${1:?usage: closed_streams.sh PROGRAM}
me=closed_streams.sh
title='Vellmora I'
# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
need Xvfb xdotool

scaffold streams
program_pid=
end_on_exit program_pid
start_x
# No pictures folder can be made under a file: the screenshot fails, with a message.
touch "$work/not-a-folder"
export HOME=$work/not-a-folder/home VELLMORA_VOLUME=abc SDL_AUDIODRIVER=dummy
unset XDG_PICTURES_DIR XDG_CONFIG_HOME

# Runs the program with the streams $@ (0, 1, 2) closed, the others to files.
run_case() {
  local name=$1 closing=() fd
  shift
  for fd in "$@"; do closing+=("$fd<&-"); done
  # The redirections to files come first: the closings after them win.
  eval "\"\$program\" >\"\$work/$name.out\" 2>\"\$work/$name.err\" </dev/null ${closing[*]} &"
  program_pid=$!
  if ! await_window "$program_pid" 10; then
    fail "$name: no window within 10 s"
    end_pids program_pid
    return
  fi
  xdotool key --window "$window" ctrl+alt+s
  sleep 0.3
  xdotool key --window "$window" Return
  sleep 1.5
  xdotool key --window "$window" x
  # The About screen counts 9 s; a program stuck on the X connection never ends.
  if ! wait_until 15 "" has_ended "$program_pid"; then
    fail "$name: still running 15 s after x (stuck: $(cat "/proc/$program_pid/wchan" 2>/dev/null))"
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid"
  local status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "$name: exit status $status, not 0"
}

run_case stdin_closed 0
run_case stdout_closed 1
run_case stderr_closed 2
run_case all_closed 0 1 2
# With standard error open, what it had to say is there.
grep -q VELLMORA_VOLUME "$work/stdin_closed.err" ||
  fail "stdin_closed: the bad VELLMORA_VOLUME was not reported on standard error"
grep -q "no screenshot" "$work/stdin_closed.err" ||
  fail "stdin_closed: the failed screenshot was not reported on standard error"

"$program" --help >&- 2>"$work/help.err"
status=$?
[ "$status" -eq 1 ] || fail "--help with standard output closed: status $status, not 1"
grep -q "cannot write to standard output" "$work/help.err" ||
  fail "--help with standard output closed: no message ($(cat "$work/help.err"))"

if [ "$failed" -ne 0 ]; then
  for name in stdin_closed stdout_closed stderr_closed all_closed help; do
    echo "--- $name: standard error"
    cat "$work/$name.err" 2>/dev/null
  done
fi
finish
