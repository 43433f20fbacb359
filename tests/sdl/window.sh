#!/usr/bin/env bash
# The real program in a real X window (Xvfb), looked at and driven as a person would: a whole
# session (the ball clicked, T, Enter, X, the About screen ending the program by itself), clicks
# mapped through a letterboxed window, and the window's close button.
#
# Usage: window.sh PROGRAM CLOSE_REQUEST
#   CLOSE_REQUEST sends a window the message a window manager's close button sends.
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=${1:?usage: window.sh PROGRAM CLOSE_REQUEST}
close_request=${2:?usage: window.sh PROGRAM CLOSE_REQUEST}
me=window.sh
title='Vellmora I'
# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
need Xvfb xdotool import convert od

scaffold window --kept "screenshots and logs kept in"
program_pid=
end_on_exit program_pid

# --- an X server of our own, on a display number it picks itself ---
start_x
# No sound card is needed, nor wanted: the program must run silently without one.
export SDL_AUDIODRIVER=dummy

# Starts the program with the options after NAME; sets program_pid and window (its window's
# id), or fails.
start_program() {
  local name=$1
  end_pids program_pid
  "$program" "${@:2}" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  expect_window "$name" 10
}

# The colour at (x, y) of a 640-pixel-wide raw RGB picture, as rrggbb.
pixel() {
  od -An -v -tx1 -j $((($2 * 640 + $1) * 3)) -N 3 "$3" | tr -d ' \n'
}

# The colours of a rectangle, one rrggbb a line.
colours() {
  local x=$1 y=$2 w=$3 h=$4 shot=$5
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 rgb:- | od -An -v -tx1 -w3 |
    tr -d ' '
}

# Checks the try screen as drawn at scale 1; prints what is wrong, if anything.
check_try_screen() {
  local shot=$1 raw=$2 problems=0 c
  convert "$shot" -depth 8 "rgb:$raw" || return 1
  for spot in "600 400 ffffff background" "5 5 ffffff background" "9 166 aa0000 the ball's rim"; do
    set -- $spot
    c=$(pixel "$1" "$2" "$raw")
    if [ "$c" != "$3" ]; then
      echo "  ($1, $2), $4: #$c, not #$3"
      problems=1
    fi
  done
  # Inside the ball: the slash pattern, blue on black.
  local inside
  inside=$(colours 118 162 8 8 "$shot" | sort -u | tr '\n' ' ')
  if [ "$inside" != "000000 0000aa " ]; then
    echo "  ball at (118..125, 162..169): colours $inside, not the blue/black pattern"
    problems=1
  fi
  if ! colours 30 329 610 8 "$shot" | grep -qx aa0000; then
    echo "  rows 329..336 from x 30: no red text; colours there:" \
      "$(colours 30 329 610 8 "$shot" | sort | uniq -c | sort -rn | head -n 5 | tr -s ' \n' ' ')"
    problems=1
  fi
  return "$problems"
}

# Takes a picture of the window into $work/NAME.png and its raw RGB into $work/NAME.rgb.
shot() {
  import -window "$window" "$work/$1.png" 2>/dev/null && convert "$work/$1.png" -depth 8 "rgb:$work/$1.rgb"
}

# Whether (x, y) of the picture NAME is of colour rrggbb; reports it if not.
expect_pixel() {
  local name=$1 x=$2 y=$3 want=$4 what=$5 c
  c=$(pixel "$x" "$y" "$work/$name.rgb")
  [ "$c" = "$want" ] && return 0
  fail "$name: ($x, $y), $what: #$c, not #$want"
  return 1
}

# Waits until (x, y) of the window shows colour rrggbb, for at most `limit` tenths of a second.
await_pixel() {
  local name=$1 x=$2 y=$3 want=$4 limit=$5
  for _ in $(seq "$limit"); do
    shot "$name"
    [ "$(pixel "$x" "$y" "$work/$name.rgb")" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}

# --- case 1: a whole session at scale 1: ball, T, Enter, X, About screen, the end ---
if start_program session; then
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: *//p')
  [ "$geometry" = "640x480" ] || fail "session: window is $geometry, not 640x480 (scale 1)"
  sleep 0.3
  shot try1
  problems=$(check_try_screen "$work/try1.png" "$work/try1.rgb") || fail "session: try screen:"$'\n'"$problems"

  # Just outside the selection circle (x = 8 on the centre row): nothing happens.
  xdotool mousemove --window "$window" 8 166 click 1
  sleep 0.5
  alive "$program_pid" || fail "session: a click just outside the ball ended the program"
  shot outside
  expect_pixel outside 600 400 ffffff "still the try screen"

  # On the ball: the reveal, the giant symbol in a white ball on the blue slashes.
  xdotool mousemove --window "$window" 122 166 click 1
  if await_pixel reveal1 122 266 ffffff 30; then
    sleep 0.2
    shot reveal1
    c=$(pixel 2 2 "$work/reveal1.rgb")
    [ "$c" = 0000aa ] || [ "$c" = 000000 ] || fail "session: reveal background #$c is not the slashes"
  else
    fail "session: no reveal after a click on the ball"
  fi

  # The pointer away from the labels, then T: a fresh try screen.
  xdotool mousemove --window "$window" 600 20
  xdotool key --window "$window" t
  if await_pixel try2 600 400 ffffff 30; then
    sleep 0.2
    shot try2
    problems=$(check_try_screen "$work/try2.png" "$work/try2.rgb") || fail "session: second try screen:"$'\n'"$problems"
  else
    fail "session: T did not start another try"
  fi

  # Enter selects the ball wherever the pointer is; then X leads to the About screen.
  xdotool key --window "$window" Return
  await_pixel reveal2 122 266 ffffff 30 || fail "session: Enter did not select the ball"
  sleep 0.2
  xdotool key --window "$window" x
  x_pressed=$(date +%s.%N)
  if await_pixel about 5 5 aaaaaa 20; then
    expect_pixel about 300 200 ffffff "the About panel"
  else
    fail "session: X did not lead to the About screen"
  fi
  if await_program session 15; then
    took=$(awk -v a="$(date +%s.%N)" -v b="$x_pressed" 'BEGIN { printf "%.2f", a - b }')
    [ "$status" -eq 0 ] || fail "session: exit status $status, not 0"
    awk -v t="$took" 'BEGIN { exit !(t > 8.5 && t < 11.5) }' ||
      fail "session: the About screen lasted ${took} s, not about 9"
    xdotool search --name "^$title\$" >/dev/null 2>&1 && fail "session: the window is still there"
  fi
fi

# --- case 2: clicks land where the picture is, in a letterboxed window; close mid-tone ---
if start_program letterbox; then
  # Still scale 1, the picture in the middle: (180, 110) from the window's corner.
  xdotool windowsize "$window" 1000 700
  sleep 0.3
  xdotool mousemove --window "$window" $((180 + 8)) $((110 + 166)) click 1
  sleep 0.5
  alive "$program_pid" || fail "letterbox: a click just outside the ball ended the program"
  xdotool mousemove --window "$window" $((180 + 122)) $((110 + 166)) click 1
  # The high tone lasts 900 ms from the white ball on: close the window then.
  if await_pixel letterbox $((180 + 122)) $((110 + 266)) ffffff 30; then
    "$close_request" "$window" >/dev/null || fail "letterbox: could not send the close request"
    if await_program letterbox 2; then
      [ "$status" -eq 0 ] || fail "letterbox: exit status $status, not 0"
    fi
  else
    fail "letterbox: no reveal after a click on the ball"
    show_logs letterbox
  fi
fi

# --- case 3: clicks land where the picture is when it fits the window, between whole scales ---
# The colour at (x, y) of the picture NAME of any size, as rrggbb.
window_pixel() {
  colours "$2" "$3" 1 1 "$work/$1.png"
}
if start_program fit --scale fit; then
  # 933x700 from (33, 0): a PC pixel is 933/640 window pixels across, 700/480 down.
  xdotool windowsize "$window" 1000 700
  sleep 0.3
  at() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 33 + (x + 0.5) * 933 / 640, (y + 0.5) * 700 / 480 }'; }
  read -r ox oy <<<"$(at 8 166)"
  xdotool mousemove --window "$window" "$ox" "$oy" click 1
  sleep 0.5
  alive "$program_pid" || fail "fit: a click just outside the ball ended the program"
  shot fit-try
  c=$(window_pixel fit-try 900 600)
  [ "$c" = ffffff ] || fail "fit: (900, 600) is #$c, not the try screen's white"
  read -r bx by <<<"$(at 122 166)"
  xdotool mousemove --window "$window" "$bx" "$by" click 1
  read -r rx ry <<<"$(at 122 266)"
  revealed=
  for _ in $(seq 30); do
    shot fit-reveal
    [ "$(window_pixel fit-reveal "$rx" "$ry")" = ffffff ] && revealed=1 && break
    sleep 0.1
  done
  [ -n "$revealed" ] || {
    fail "fit: no reveal after a click on the ball"
    show_logs fit
  }
fi

# --- case 4: the window's close button ends the program at once ---
if start_program close; then
  "$close_request" "$window" >/dev/null || fail "close: could not send the close request"
  if await_program close 5; then
    [ "$status" -eq 0 ] || {
      fail "close: exit status $status, not 0"
      show_logs close
    }
  fi
fi

finish
