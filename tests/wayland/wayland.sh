#!/usr/bin/env bash
# The real program as a native Wayland client (SDL_VIDEODRIVER=wayland, no X display at all) on
# a real Weston, which runs on its X11 backend inside an Xvfb of our own: the program's window
# is looked at in the Xvfb's picture of Weston's output, and driven with xdotool's keys and
# clicks, which reach it through Weston's seat. A whole session (Enter, T, Enter, X, the About
# screen ending the program by itself), the window's frame drawn by libdecor and its close
# button, and Weston killed mid-session.
#
# Usage: wayland.sh PROGRAM WAYLAND_SCREEN
#   WAYLAND_SCREEN finds the try screen in Weston's output (tests/wayland/wayland_screen.c).
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=${1:?usage: wayland.sh PROGRAM WAYLAND_SCREEN}
finder=${2:?usage: wayland.sh PROGRAM WAYLAND_SCREEN}
me=wayland.sh
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tests/support/xvfb.sh
source "$here/../support/xvfb.sh"
# shellcheck source=tests/support/weston.sh
source "$here/../support/weston.sh"
need Xvfb weston xdotool import pgrep

scaffold wayland --kept "screenshots and logs kept in"
program_pid=
end_on_exit program_pid

start_x
if ! start_weston "$work"; then
  fail "Weston did not start on $DISPLAY"
  exit 1
fi
# No sound card is needed, nor wanted: the program must run silently without one.
export SDL_AUDIODRIVER=dummy

# Starts the program as a Wayland client and waits for its try screen in Weston's output;
# sets program_pid and sx, sy (the screen's corner there), bar_rows and bar_colour (the band
# above it: see wayland_screen.c), or fails.
start_program() {
  local name=$1
  env -u DISPLAY SDL_VIDEODRIVER=wayland "$program" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  wait_until 10 "$program_pid" find_screen "$work/$name.err" && return 0
  import -window "$weston_window" "$work/$name-no-screen.png" 2>/dev/null
  if alive "$program_pid"; then
    fail "$name: no try screen in Weston's output within 10 s"
    end_pids program_pid
  else
    wait "$program_pid"
    fail "$name: the program ended (status $?) without showing its try screen"
  fi
  program_pid=
  show_logs "$name"
  return 1
}

# Whether the try screen is in Weston's output; sets sx, sy, bar_rows and bar_colour if it is.
# What the finder says goes to the file $1, or to standard error.
# shellcheck disable=SC2120  # $1 is optional
find_screen() {
  local found
  found=$("$finder" "$weston_window" 2>>"${1:-/dev/stderr}") || return 1
  read -r sx sy bar_rows bar_colour <<<"$found"
}

# Waits up to 3 s for the window's title bar, which libdecor draws as the window gains the focus,
# a moment after its first frame: a band of one colour, not the desktop's, at least 16 rows
# high right above the screen. Updates sx, sy, bar_rows and bar_colour.
has_title_bar() {
  [ "$bar_rows" -ge 16 ] && [ "$bar_colour" != "$weston_background" ]
}
await_title_bar() {
  local _
  for _ in $(seq 30); do
    has_title_bar && return 0
    sleep 0.1
    find_screen
  done
  has_title_bar
}

# Waits until (x, y) of the program's screen shows colour rrggbb, for at most 3 s.
await_screen_pixel() {
  local x=$1 y=$2 want=$3 _
  for _ in $(seq 30); do
    [ "$(weston_pixel $((sx + x)) $((sy + y)))" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}

# Keys through the X server to Weston's window, which has the X focus, and from Weston to the
# program's window, which has Weston's keyboard focus.
key() {
  xdotool key "$1"
}

# --- case 1: a whole session, in a window with its title bar ---
before=$failures
if start_program session; then
  # The frame libdecor draws: a title bar right above the screen, not the desktop. Without its
  # plugin, libdecor says so and the window has no frame at all.
  if grep -q "No plugins found" "$work/session.err"; then
    fail "session: libdecor found no plugin to draw the window's frame with"
  fi
  if ! await_title_bar; then
    import -window "$weston_window" "$work/frame.png" 2>/dev/null
    fail "session: no title bar above the screen (a band of $bar_rows rows of #$bar_colour)"
  fi

  key Return
  await_screen_pixel 122 266 ffffff || fail "session: Enter did not reveal the symbol in the white ball"
  key t
  await_screen_pixel 600 400 ffffff || fail "session: T did not start another try"
  key Return
  await_screen_pixel 122 266 ffffff || fail "session: Enter did not select the ball again"
  key x
  await_screen_pixel 5 5 aaaaaa || fail "session: X did not lead to the About screen"
  # The About screen counts down nine seconds, then the program ends by itself.
  if await_program session 15; then
    [ "$status" -eq 0 ] || fail "session: exit status $status, not 0"
  fi
  [ "$failures" -eq "$before" ] || show_logs session
fi

# --- case 2: the title bar's close button ends the program at once ---
if start_program close; then
  # The close button is the last of the title bar's buttons, at its right end.
  await_title_bar || fail "close: no title bar above the screen"
  xdotool mousemove --window "$weston_window" $((sx + 640 - 16)) $((sy - bar_rows / 2)) click 1
  if await_program close 5; then
    [ "$status" -eq 0 ] || {
      fail "close: exit status $status, not 0"
      show_logs close
    }
  fi
fi

# --- case 3: Weston killed mid-session: the program ends, and says why ---
before=$failures
if start_program lost; then
  key Return
  await_screen_pixel 122 266 ffffff || fail "lost: Enter did not reveal the symbol"
  kill -KILL "$weston_pid"
  wait "$weston_pid" 2>/dev/null
  if await_program lost 5; then
    # Ended by the program itself, not by a signal, and not as a success.
    [ "$status" -lt 128 ] || fail "lost: ended by signal $((status - 128))"
    [ "$status" -eq 1 ] || fail "lost: ended with status $status, not 1"
    grep -q "^vellmora: lost the Wayland display" "$work/lost.err" ||
      fail "lost: no line on standard error says the display was lost"
    [ "$failures" -eq "$before" ] || show_logs lost
  fi
  # Weston's helper ends too, having lost its compositor: nothing of the desktop is left.
  wait_until 5 "" weston_gone || fail "lost: Weston's processes still run 5 s later: $(pgrep -g "$weston_pid" | tr '\n' ' ')"
  stop_weston
fi

finish
