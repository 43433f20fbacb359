# Sourced by the newcomer's tests (make_run.sh, fresh_root.sh), after tests/support/xvfb.sh: a
# whole session played through the real window, as a person plays it.
# shellcheck shell=bash disable=SC2034,SC2154

# Waits up to 3 s until (x, y) of the window is of colour rrggbb.
await_pixel() {
  for _ in $(seq 30); do
    [ "$(window_pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Plays a session in $window up to the About screen: the try screen, Enter, the symbol revealed
# in the ball, X. The About screen then counts down nine seconds and the program ends by
# itself. Returns 1, session_failure saying which step did not show, when one did not.
play_session() {
  session_failure=
  if ! await_pixel 600 400 ffffff; then
    session_failure="the window does not show the try screen's white background"
    return 1
  fi
  xdotool key --window "$window" Return
  if ! await_pixel 122 266 ffffff; then
    session_failure="Enter did not reveal the symbol in the white ball"
    return 1
  fi
  # The bar comes once the reveal's tones are over.
  sleep 1.5
  xdotool key --window "$window" x
  if ! await_pixel 5 5 aaaaaa; then
    session_failure="X did not lead to the About screen"
    return 1
  fi
}
