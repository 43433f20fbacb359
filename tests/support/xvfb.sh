# Sourced by the scripts that run the real program under an X server of their own: the tests in
# tests/sdl, tests/exits, tests/pulse and tests/newcomer, and bench/run.sh. The sourcing script
# sets `me` (its name, for messages) and `title` (the window's) where it uses them. It brings
# scaffold.sh (the work folder, `fail`, `need`, the way out) with it.
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/scaffold.sh"

# Starts Xvfb on a display number it picks itself, its messages going to $1/xvfb.log; sets
# xvfb_pid and exports DISPLAY, for X11 only, and adds stop_xvfb to the way out (scaffold.sh).
# Returns 1, with the server's log shown, when it does not come up within 10 s.
#
# -noreset: left to itself, an X server resets whenever its last client leaves, and a client
# that connects while it does is dropped ("could not be opened"). Our tests start a program
# just as the one before it, or a short-lived xdotool, has gone, so on a busy machine some
# start would fall into a reset (10 of 600 starts under load, against 0 of 600 with it). A
# desktop's X server always has clients and never resets under a program either.
start_xvfb() {
  local work=$1
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$work/display" 2>>"$work/xvfb.log" &
  xvfb_pid=$!
  stop_on_exit stop_xvfb
  if ! wait_until 10 "$xvfb_pid" test -s "$work/display"; then
    cat "$work/xvfb.log"
    return 1
  fi
  DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# Starts Xvfb in $work, as start_xvfb does, or fails and exits.
start_x() {
  if ! start_xvfb "$work"; then
    fail "Xvfb did not start"
    exit 1
  fi
}

# Ends the Xvfb of start_xvfb, if it still runs.
stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

# Waits for the program started as program_pid to end, the run $1 (for messages); sets status,
# or fails (the sourcing script's `fail`) and kills it if it is still running $2 s later.
await_program() {
  local name=$1 limit=$2
  if ! wait_until "$limit" "" has_ended "$program_pid"; then
    fail "$name: still running ${limit} s later"
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
    show_logs "$name"
    return 1
  fi
  wait "$program_pid"
  status=$?
  program_pid=
}

# Sets window to the visible window named $title once one has stayed for 0.3 s: SDL may show a
# first window and replace it by another. Returns 1, window empty, when process $1 ends first or
# none stays within $2 seconds.
await_window() {
  local pid=$1 limit=$2 candidate seen=0 tries
  window=
  for ((tries = limit * 20; tries > 0; tries--)); do
    candidate=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1)
    if [ -n "$candidate" ] && [ "$candidate" = "$window" ]; then
      ((++seen < 6)) || return 0
    else
      seen=0
    fi
    window=$candidate
    alive "$pid" || break
    sleep 0.05
  done
  window=
  return 1
}

# Waits up to $2 s for the window of the program started as program_pid, as await_window does;
# fails the run $1 and shows its logs when there is none, saying whether the program ended first
# (then reaped, program_pid empty) or is still running.
expect_window() {
  local name=$1 limit=$2 rc
  await_window "$program_pid" "$limit" && return 0
  if ! alive "$program_pid"; then
    wait "$program_pid"
    rc=$?
    program_pid=
    fail "$name: the program ended (status $rc) without showing a window named \"$title\""
  else
    fail "$name: no visible window named \"$title\" that stayed for 0.3 s within $limit s"
  fi
  show_logs "$name"
  return 1
}

# The colour at (x, y) of $window, as rrggbb.
window_pixel() {
  import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}
