# Sourced after xvfb.sh by the scripts that run the real program as a Wayland client: a Weston
# compositor of the script's own, on its X11 backend inside the script's Xvfb, so that it has a
# real seat, and xdotool's keys and clicks on the Xvfb reach the program through it. (Weston's
# headless backend has no seat, and SDL does not start without one.)
# shellcheck shell=bash disable=SC2034,SC2154

# The desktop's colour, which no window frame and nothing of the program's has.
weston_background=336655

# Starts Weston on the X display of start_xvfb, WIDTH x HEIGHT (default 1000x700: less than the
# X screen, as the pointer must come into Weston's window from outside it), its messages
# going to $1/weston.log, with a runtime folder of its own ($1/runtime, mode 0700) and a socket
# named after this shell's process, so that suites run side by side. Exports XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY for the clients, sets weston_pid (the leader of its process group: the shell's
# helper runs in it too) and weston_window (the X window showing its output), adds stop_weston to
# the way out (scaffold.sh), and returns once the desktop is drawn: nothing but the background,
# no panel, no animations, no screen lock. Returns 1, with the log shown, when it does not come
# up within 10 s.
start_weston() {
  local work=$1 width=${2:-1000} height=${3:-700} _
  mkdir -p "$work/runtime" && chmod 0700 "$work/runtime" || return 1
  cat >"$work/weston.ini" <<EOF
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff$weston_background
animation=none
close-animation=none
startup-animation=none
focus-animation=none
locking=false

[input-method]
path=
EOF
  export XDG_RUNTIME_DIR=$work/runtime
  export WAYLAND_DISPLAY=vellmora-$$
  weston_window=
  # A session of its own, so that the group can be ended whole. The pixman renderer: the GL
  # one draws nothing of our window inside Xvfb.
  setsid weston --config="$work/weston.ini" --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" \
    --width="$width" --height="$height" --use-pixman </dev/null >>"$work/weston.log" 2>&1 &
  weston_pid=$!
  stop_on_exit stop_weston
  local placed=
  for _ in $(seq 100); do
    if [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && [ -z "$weston_window" ]; then
      weston_window=$(xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null | head -n 1)
    fi
    # The desktop drawn (its top-right corner); then the pointer brought into Weston's window
    # from outside it, into the bottom-right corner. Weston follows the pointer only once it has
    # seen it enter its window, which it does not when the window appears under the pointer;
    # until then its own cursor, which it draws in its output, stays at (0, 0). In the corner the
    # cursor covers nothing. Keys go to the window with the X focus.
    if [ -n "$weston_window" ] && [ "$(weston_pixel $((width - 1)) 0)" = "$weston_background" ]; then
      [ -n "$placed" ] && [ "$(weston_pixel 0 0)" = "$weston_background" ] && return 0
      timeout 5 xdotool windowfocus --sync "$weston_window" \
        mousemove --sync $((width + 10)) $((height + 10)) \
        mousemove --window "$weston_window" $((width - 1)) $((height - 1)) 2>>"$work/weston.log" &&
        placed=yes
    fi
    alive "$weston_pid" || break
    sleep 0.1
  done
  cat "$work/weston.log"
  echo "$me: Weston's socket $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY: $([ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && echo there || echo missing)," \
    "its X window: ${weston_window:-none}, the pointer placed: ${placed:-no}," \
    "its output at (0, 0): #$(weston_pixel 0 0), not the background #$weston_background"
  return 1
}

# The colour at (x, y) of Weston's output, as rrggbb.
weston_pixel() {
  import -window "$weston_window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

# Whether no process of Weston's group is left running.
weston_gone() {
  local p
  [ -n "${weston_pid:-}" ] || return 0
  for p in $(pgrep -g "$weston_pid"); do
    alive "$p" && return 1
  done
  return 0
}

# Ends Weston and its helpers, whatever state they are in.
stop_weston() {
  [ -n "${weston_pid:-}" ] || return 0
  kill -TERM -- "-$weston_pid" 2>/dev/null
  wait_until 5 "" weston_gone
  kill -KILL -- "-$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  weston_pid=
}
