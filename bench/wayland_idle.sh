#!/usr/bin/env bash
# The CPU the desktop program takes while the ball waits, as a native Wayland client against
# the same program on X11, in one run: an Xvfb of our own, a Weston on its X11 backend inside
# it, and the program started on each (SDL_VIDEODRIVER=x11, and =wayland with no X display).
# Both wait side by side and are measured over the same spans, so that the machine's noise
# falls on both alike. Prints a Markdown table on standard output.
#
# Usage: bench/wayland_idle.sh BUILD_DIR [SPANS [SECONDS]]   (default 7 spans of 4 s)
#
# Per span: the CPU time of every thread over wall time, in % of one core, from
# /proc/PID/stat's utime and stime, as bench/run.sh's cpu_percent; these count in clock ticks
# (10 ms), too coarse for a program that wakes ten times a second, so the same is given from
# the scheduler's own nanoseconds (/proc/PID/task/*/schedstat), and the ratio is taken from
# those; and the wake-ups a second (context switches of every thread).
# Exit status 0 measured, 1 failed, 77 skipped (tools missing).
set -u

build=${1:?usage: wayland_idle.sh BUILD_DIR [SPANS [SECONDS]]}
spans=${2:-7}
span_s=${3:-4}
here=$(dirname "${BASH_SOURCE[0]}")
program=$build/vellmora
finder=$build/tests/wayland/wayland_screen
for f in "$program" "$finder"; do
  if [ ! -x "$f" ]; then
    echo "wayland_idle.sh: $f is missing: build first" >&2
    exit 1
  fi
done

me=wayland_idle.sh
title='Vellmora I'
# shellcheck source=tests/support/xvfb.sh
source "$here/../tests/support/xvfb.sh"
# shellcheck source=tests/support/weston.sh
source "$here/../tests/support/weston.sh"
need Xvfb weston xdotool import pgrep awk

scaffold wayland-idle --stderr
pids=()
end_on_exit pids
fail() {
  failed=1
  echo "wayland_idle.sh: $*" >&2
  exit 1
}

# --- numbers ---
# shellcheck source=bench/numbers.sh
source "$here/numbers.sh"
calc_line() { awk "BEGIN { printf \"%.${2:-2}f\\n\", $1 }"; }

# "TICKS NANOSECONDS SWITCHES" of process $1 so far: utime + stime of /proc/PID/stat, the run
# time of all its threads, and their context switches.
sample() {
  local stat fields task
  stat=$(</proc/"$1"/stat) || return 1
  read -r -a fields <<<"${stat##*) }"
  # Fields after the command name: utime and stime are the 12th and 13th.
  printf '%s ' $((fields[11] + fields[12]))
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d ", s }'
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { printf "%d ", s }'
  # The threads: a span in which one ended or began is not counted, as the sums above lose an
  # ended thread's time.
  for task in /proc/"$1"/task/*; do printf '%s,' "${task##*/}"; done
  echo
}

ticks=$(getconf CLK_TCK)

# --- the servers and the two programs ---
start_xvfb "$work" || fail "Xvfb did not start"
x_display=$DISPLAY
start_weston "$work" || fail "Weston did not start"
export SDL_AUDIODRIVER=dummy

echo "wayland_idle.sh: the program on Wayland and on X11, $spans spans of $span_s s" >&2
# The Wayland one first, on its try screen in Weston's output; then the X11 one, whose window
# is put over Weston's in the one X server, and found by its title.
env -u DISPLAY SDL_VIDEODRIVER=wayland "$program" </dev/null >"$work/wayland.log" 2>&1 &
wayland_pid=$!
pids+=("$wayland_pid")
try_screen_shown() { "$finder" "$weston_window" >/dev/null 2>&1; }
wait_until 10 "$wayland_pid" try_screen_shown || fail "no try screen in Weston's output: $(cat "$work/wayland.log")"
env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$program" </dev/null >"$work/x11.log" 2>&1 &
x11_pid=$!
pids+=("$x11_pid")
await_window "$x11_pid" 10 || fail "no X11 window named \"$title\": $(cat "$work/x11.log")"
for _ in $(seq 100); do
  [ "$(window_pixel 600 400)" = ffffff ] && break
  sleep 0.1
done
[ "$(window_pixel 600 400)" = ffffff ] || fail "the X11 window shows no try screen"
# Input has been quiet a while: both are in their long pauses.
sleep 3

# A span is measured again when a thread of one of the programs began or ended in it (the sound
# output's keeper closes it a while after the start), at most three times as many as asked.
span=0
tries=0
while [ "$span" -lt "$spans" ]; do
  ((++tries <= 3 * spans)) || fail "the threads kept changing: $span spans of $spans measured"
  x0=$(sample "$x11_pid") || fail "the X11 program ended"
  w0=$(sample "$wayland_pid") || fail "the Wayland program ended"
  c0=$(sample "$weston_pid") || fail "Weston ended"
  t0=$EPOCHREALTIME
  sleep "$span_s"
  x1=$(sample "$x11_pid") || fail "the X11 program ended"
  w1=$(sample "$wayland_pid") || fail "the Wayland program ended"
  c1=$(sample "$weston_pid") || fail "Weston ended"
  t1=$EPOCHREALTIME
  if [ "${x0##* }" != "${x1##* }" ] || [ "${w0##* }" != "${w1##* }" ] ||
    [ "${c0##* }" != "${c1##* }" ]; then
    echo "wayland_idle.sh: a thread began or ended; measuring that span again" >&2
    continue
  fi
  for who in x11:"$x0":"$x1" wayland:"$w0":"$w1" weston:"$c0":"$c1"; do
    IFS=: read -r name a b <<<"$who"
    read -r at an as _ <<<"$a"
    read -r bt bn bs _ <<<"$b"
    calc_line "100 * ($bt - $at) / $ticks / ($t1 - $t0)" 2 >>"$work/$name-ticks.txt"
    calc_line "100 * ($bn - $an) / 1e9 / ($t1 - $t0)" 3 >>"$work/$name-ns.txt"
    calc_line "($bs - $as) / ($t1 - $t0)" 1 >>"$work/$name-wakeups.txt"
  done
  ((++span))
  echo "wayland_idle.sh: span $span of $spans" >&2
done

x11_ns=$(median <"$work/x11-ns.txt")
wayland_ns=$(median <"$work/wayland-ns.txt")
ratio=$(calc "$wayland_ns / ($x11_ns > 0 ? $x11_ns : 0.001)" 2)

echo "## The ball waiting, Wayland against X11"
echo ""
echo "\`bench/wayland_idle.sh\`: the program on its try screen, the ball waiting, as a native"
echo "Wayland client on Weston (its X11 backend, inside Xvfb) and on X11 (the same Xvfb), side by"
echo "side, over the same $spans spans of $span_s s. Figures min / median / max of the spans."
echo ""
echo "| | X11 | Wayland | ratio of medians |"
echo "|---|---|---|---|"
echo "| CPU, % of one core (scheduler) | $(spread 3 <"$work/x11-ns.txt") | $(spread 3 <"$work/wayland-ns.txt") | $ratio |"
echo "| CPU, % of one core (/proc/PID/stat, 10 ms ticks) | $(spread 2 <"$work/x11-ticks.txt") | $(spread 2 <"$work/wayland-ticks.txt") | |"
x11_wakeups=$(median <"$work/x11-wakeups.txt")
wakeup_ratio=$(calc "$(median <"$work/wayland-wakeups.txt") / ($x11_wakeups > 0 ? $x11_wakeups : 0.1)" 2)
echo "| wake-ups a second | $(spread 1 <"$work/x11-wakeups.txt") | $(spread 1 <"$work/wayland-wakeups.txt") | $wakeup_ratio |"
echo "| the compositor's CPU meanwhile, % (scheduler) | | Weston: $(spread 3 <"$work/weston-ns.txt") | |"
echo ""
echo "Target: the CPU under Wayland within 1.2× the X11 figure: $(meets "$ratio <= 1.2") ($ratio)."
echo ""
echo "Machine: $(nproc) cores, load average at the end $(cut -d' ' -f1-3 /proc/loadavg); X display $x_display."
