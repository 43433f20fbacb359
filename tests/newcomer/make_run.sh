#!/usr/bin/env bash
# What a newcomer types first, checked as typed: `make run` in the source folder, under an X
# server of our own, then a whole session through the real window (Enter, X, the About screen
# counting down), and make must end with status 0 within the countdown's time. The build that
# `make run` makes first may take minutes; the session is timed from the window on.
#
# Usage: tests/newcomer/make_run.sh [SOURCE_DIR]
#   Run it without CI set (env -u CI), as a newcomer would: make then builds the dev preset.
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).
set -u

source_dir=$(realpath "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}")
me=make_run.sh
title='Vellmora I'
source "$source_dir/tests/support/xvfb.sh"
source "$source_dir/tests/newcomer/session.sh"
need Xvfb xdotool import make

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-make-run.XXXXXX")
xvfb_pid=
make_pid=
failed=0
cleanup() {
  [ "$BASHPID" = "$$" ] || return
  # make and the program it started, as one process group.
  [ -n "$make_pid" ] && kill -KILL -- "-$make_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "make_run.sh: logs kept in $work"; fi
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM
fail() {
  failed=1
  echo "FAIL: $*"
  echo "--- make run: standard output (last 20 lines)"
  tail -n 20 "$work/make.out"
  echo "--- make run: standard error (last 20 lines)"
  tail -n 20 "$work/make.err"
  echo "---"
  exit 1
}

start_xvfb "$work" || fail "Xvfb did not start"
echo "make_run.sh: make run on $DISPLAY in $source_dir"
cd "$source_dir" || fail "no folder $source_dir"
setsid make run </dev/null >"$work/make.out" 2>"$work/make.err" &
make_pid=$!

# The build first: up to 20 minutes for the window to appear.
if ! await_window "$make_pid" 1200; then
  alive "$make_pid" && fail "no window named \"$title\" within 20 minutes"
  wait "$make_pid"
  fail "make run ended with status $? and no window"
fi

play_session || fail "$session_failure"
x_pressed=$SECONDS

# The About screen counts down nine seconds, then the program ends, and make with it.
for _ in $(seq 150); do
  alive "$make_pid" || break
  sleep 0.1
done
alive "$make_pid" && fail "make run still running $((SECONDS - x_pressed)) s after X"
wait "$make_pid"
status=$?
make_pid=
[ "$status" -eq 0 ] || fail "make run ended with status $status, not 0"
echo "make_run.sh: passed (a whole session; make run ended with status 0," \
  "$((SECONDS - x_pressed)) s after X)"
