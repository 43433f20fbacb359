#!/usr/bin/env bash
# Runs every measurement and writes bench/RESULTS.md: drawing on the virtual PC (Google
# Benchmark), the real program in a real X window (Xvfb) against a minimal SDL program, the
# waits on the real clock, the input latency of the desktop host's polls, and the program on a
# sound server of its own (CPU in its waits, its streams, key to tone, reopening the output),
# a frame of the window at each scale, the waiting program under Wayland against X11, and the
# web page's first frame (when the page has been built, by make web, in build/web/site).
# Every figure is set against a baseline measured in the same run.
#
# Usage: bench/run.sh BUILD_DIR [SECTION...]
#   SECTION: draw, sim, desktop, clock, poll, sound, scaler, wayland, web (default: all of them,
#   written to bench/RESULTS.md;
#   with a choice of sections the results go to standard output only).
# Exit status 0 done, 1 failed, 77 skipped (a tool is missing).

set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "${1:?usage: bench/run.sh BUILD_DIR [SECTION...]}")
shift
sections=("$@")
all_sections=(draw sim desktop clock poll sound scaler wayland web)
[ ${#sections[@]} -eq 0 ] && sections=("${all_sections[@]}")
for s in "${sections[@]}"; do
  case $s in draw | sim | desktop | clock | poll | sound | scaler | wayland | web) ;; *)
    echo "run.sh: unknown section $s (${all_sections[*]})" >&2
    exit 2
    ;;
  esac
done
wants() { [[ " ${sections[*]} " == *" $1 "* ]]; }

program=$build/vellmora
bench_dir=$build/bench
for f in "$program" "$bench_dir"/{draw_bench,minimal_sdl,first_frame,clock_accuracy,poll_latency} \
  "$bench_dir"/{key_watch,key_to_tone,audio_reopen,scaler_bench}; do
  if [ ! -x "$f" ]; then
    echo "run.sh: $f is missing: build first (make bench does)" >&2
    exit 1
  fi
done
tools=(Xvfb xdotool awk)
wants sound && tools+=(pulseaudio pactl parec)
wants wayland && tools+=(weston import pgrep)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run.sh: skipped, $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

me=run.sh
# The work folder and the way out (tests/support/scaffold.sh): what is left of `pids` is killed,
# then the servers are stopped.
# shellcheck source=tests/support/scaffold.sh
source "$here/../tests/support/scaffold.sh"
scaffold bench --stderr
pids=()
end_on_exit pids

fail() {
  failed=1
  echo "run.sh: $*" >&2
  exit 1
}

# Shows what a program said before it failed us.
show_log() {
  echo "--- $1" >&2
  cat "$1" >&2 2>/dev/null
  echo "---" >&2
}

forget_pid() {
  local p keep=()
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  pids=("${keep[@]}")
}

stop() {
  kill -TERM "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  forget_pid "$1"
}

# --- numbers ---------------------------------------------------------------------------------

# shellcheck source=bench/numbers.sh
source "$here/numbers.sh"

# CPU time over wall time of process $1 during the next $2 seconds, in % of one core.
cpu_percent() {
  local pid=$1 seconds=$2 a b t0 t1 ticks
  ticks=$(getconf CLK_TCK)
  a=$(</proc/"$pid"/stat) || return 1
  t0=$EPOCHREALTIME
  sleep "$seconds"
  b=$(</proc/"$pid"/stat) || return 1
  t1=$EPOCHREALTIME
  # Fields after the command name: utime and stime are the 12th and 13th.
  read -r -a a <<<"${a##*) }"
  read -r -a b <<<"${b##*) }"
  calc "100 * (${b[11]} + ${b[12]} - ${a[11]} - ${a[12]}) / $ticks / ($t1 - $t0)" 2
}

peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' /proc/"$1"/status; }

results=$work/results.md
out() { printf '%s\n' "$@" >>"$results"; }
notes=()  # what limits each missed target, printed at the end

# --- the X server, when a section needs one ------------------------------------------------

# shellcheck source=tests/support/xvfb.sh
source "$here/../tests/support/xvfb.sh"
# shellcheck source=tests/support/sound_server.sh
source "$here/../tests/support/sound_server.sh"

# Starts a program under the display and waits for its first frame: sets `pid` and `frame`
# (milliseconds from the exec). $1 names the log, $2 the window title, the rest is
# the command. The frame is drawn when (600, 400) of the window is white, which it is in the
# minimal program's frame and on our try screen.
start_watched() {
  local log=$work/$1.log title=$2
  shift 2
  local t0=$EPOCHREALTIME
  "$@" </dev/null >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  if ! frame=$("$bench_dir/first_frame" "$title" 600 400 ffffff "$t0" 20 2>>"$log"); then
    show_log "$log"
    fail "$1: no first frame of \"$title\""
  fi
}

# Waits until the window shows colour rrggbb at (x, y): the program has reached that screen.
await_screen() {
  "$bench_dir/first_frame" "$1" "$2" "$3" "$4" "$EPOCHREALTIME" 10 >/dev/null 2>>"$work/$5.log" ||
    {
      show_log "$work/$5.log"
      fail "$5: the window never showed #$4 at ($2, $3)"
    }
}

# --- header ----------------------------------------------------------------------------------

cpu_model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
out "# Benchmark results" ""
out "Measured by \`make bench\` (bench/run.sh) on $(date -u '+%Y-%m-%d %H:%M UTC')." ""
out "| machine | |" "|---|---|"
out "| CPU | ${cpu_model:-unknown} |" "| cores | $(nproc) |" "| kernel | $(uname -sr) |"
out "| load average at the start | $(cut -d' ' -f1-3 /proc/loadavg) |"
out "| build | $(basename "$build") ($(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")) |"
out ""
out "The machine is shared with other builds, so single figures wander by tens of percent from one" \
  "run to the next; the ratios, against a baseline measured in the same run, wander much less." ""

# --- drawing ---------------------------------------------------------------------------------

if wants draw; then
  echo "run.sh: drawing on the virtual PC" >&2
  # Repetitions in random order, so that a busy moment of the machine does not fall on one
  # benchmark only; the fastest of each is the least disturbed.
  "$bench_dir/draw_bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
    --benchmark_out="$work/draw.csv" --benchmark_out_format=csv \
    >"$work/draw.log" 2>&1 || {
    show_log "$work/draw.log"
    fail "draw_bench failed"
  }
  # The fastest repetition's real time of benchmark $1, in ns; a benchmark that failed has none.
  ns() {
    local t
    t=$(awk -F, -v name="\"$1_min\"" '$1 == name && $3 != "" {
      f = $5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : 1; printf "%.1f", $3 * f }' "$work/draw.csv")
    [ -n "$t" ] && echo "$t"
  }
  no_figure() {
    show_log "$work/draw.log"
    fail "draw_bench gave no figure for $1"
  }
  limit=$(ns WriteEveryPixel) || no_figure WriteEveryPixel
  refresh_ns=16666667
  out "## Drawing" ""
  out "On the virtual PC (its waits take no time), with Google Benchmark: the fastest of 10 runs" \
    "of each, all taken in random order." \
    "The baseline is writing every pixel of the 640×480 screen once, a row at a time: as fast as" \
    "anything can fill the whole screen." ""
  out "| what | time | × the baseline | share of a 16.7 ms refresh | target | met |" \
    "|---|---|---|---|---|---|"
  out "| writing every pixel once (baseline) | $(calc "$limit / 1e3" 1) µs | 1 | $(calc "100 * $limit / $refresh_ns" 2)% | | |"
  fill_missed=0
  for p in 1 4; do
    t=$(ns "FloodFillWholeScreen/pattern:$p") || no_figure "FloodFillWholeScreen/pattern:$p"
    r=$(calc "$t / $limit" 2)
    m=$(meets "$r <= 1.5")
    [ "$m" = yes ] || fill_missed=1
    name=$([ $p = 1 ] && echo "solid" || echo "pattern 4 (slashes)")
    out "| flood fill of the whole screen, $name | $(calc "$t / 1e3" 1) µs | $r | $(calc "100 * $t / $refresh_ns" 2)% | ≤ 1.5× the baseline | $m |"
  done
  t=$(ns FloodFillBall) || no_figure FloodFillBall
  out "| flood fill of the ball (slashes inside its rim, as the try screen paints it) | $(calc "$t / 1e3" 1) µs | $(calc "$t / $limit" 2) | $(calc "100 * $t / $refresh_ns" 2)% | | |"
  t=$(ns FloodFillSmallRooms) || no_figure FloodFillSmallRooms
  out "| flood fill of a screen of 7×7 rooms with doors (an edge every 8 pixels, both ways) | $(calc "$t / 1e3" 1) µs | $(calc "$t / $limit" 1) | $(calc "100 * $t / $refresh_ns" 2)% | | |"
  screens_missed=0
  session=0
  for b in "TryScreen:the try screen with its chart (tryscreen, symbolarray, symbolchart)" \
    "Reveal:the reveal (everything it draws, its pauses free)" \
    "AboutScreen:the About screen with its nine countdown steps"; do
    t=$(ns "${b%%:*}") || no_figure "${b%%:*}"
    share=$(calc "100 * $t / $refresh_ns" 1)
    m=$(meets "$share < 25")
    [ "$m" = yes ] || screens_missed=1
    session=$(calc "$session + $t" 1)
    out "| ${b#*:} | $(calc "$t / 1e6" 3) ms | $(calc "$t / $limit" 1) | $share% | well under one refresh (< 25%) | $m |"
  done
  # Before the drawing was reworked (each glyph pixel a run of its own, each circle column a
  # square root) the three screens took 0.35 ms on a quiet machine, 0.56 ms on a loaded one.
  session_m=$(meets "$session <= 175000")
  [ "$session_m" = yes ] || screens_missed=1
  out "| a whole session's drawing (the three above) | $(calc "$session / 1e6" 3) ms | $(calc "$session / $limit" 1) | $(calc "100 * $session / $refresh_ns" 1)% | ≤ 0.175 ms, half the 0.35 ms before | $session_m |"
  for g in "219:full block" "3:heart, as the reveal may show"; do
    t=$(ns "GlyphSize15/code:${g%%:*}") || no_figure "GlyphSize15/code:${g%%:*}"
    out "| a glyph of font 0 at size 15 (120×120), ${g#*:} | $(calc "$t / 1e3" 1) µs | $(calc "$t / $limit" 2) | $(calc "100 * $t / $refresh_ns" 3)% | | |"
  done
  out ""
  if [ "$fill_missed" = 1 ]; then
    notes+=("**The whole-screen flood fill** is over 1.5× the baseline. Such a fill paints the
rows without its border colour (by their colour record, \`Framebuffer::row_colours\`) whole and
together: one \`memset\` for a solid pattern, the pattern's eight rows copied and doubled for
the others. What is left is the fill's bookkeeping of the seed row and, on a busy machine, the
memory's own speed, which the baseline meets with the same kind of write.")
  fi
  if [ "$screens_missed" = 1 ]; then
    notes+=("**A screen took a quarter of a refresh or more, or a session's drawing over
0.175 ms**: see the drawing table.")
  fi
fi

# --- whole sessions on vellmora-sim -----------------------------------------------------------

if wants sim; then
  echo "run.sh: whole sessions on vellmora-sim (about a minute)" >&2
  "$here/sim_sessions.sh" "$build" >"$work/sim.md" 2>"$work/sim.log" || {
    show_log "$work/sim.log"
    fail "sim_sessions.sh failed"
  }
  # The median rate of the many-in-one-process case: the middle figure of its second column.
  batch_rate=$(awk -F'|' '/in one process/ { split($3, f, "/"); gsub(/ /, "", f[2]); print f[2]; exit }' \
    "$work/sim.md")
  [ -n "$batch_rate" ] || fail "sim_sessions.sh gave no figure"
  out "## Whole sessions on vellmora-sim" ""
  out "\`bench/sim_sessions.sh\`: a whole session (Enter, the symbol, T, Enter, X and the countdown," \
    "no trace, no shots) run as one process each, the baseline, and as many in one process." ""
  while IFS= read -r line; do out "$line"; done <"$work/sim.md"
  out "" "Target: at least 2,000 sessions a second on one core in one process: $(meets "$batch_rate >= 2000") (median $batch_rate)." ""
  [ "$(meets "$batch_rate >= 2000")" = yes ] || notes+=("**vellmora-sim ran under 2,000 whole
sessions a second in one process** ($batch_rate): see its table.")
fi

# --- the desktop program against a minimal one -------------------------------------------------

if wants desktop || wants clock || wants poll || wants sound; then
  start_xvfb "$work" || fail "Xvfb did not start"
  # The sound output as the machine has it; only the speaker row below chooses its own.
fi

# --- input latency ---------------------------------------------------------------------------------

if wants poll; then
  echo "run.sh: input latency of the polls" >&2
  "$bench_dir/poll_latency" >"$work/poll.txt" 2>"$work/poll.log" || {
    show_log "$work/poll.log"
    fail "poll_latency failed"
  }
  read -r _ idle poll_floor < <(awk '$1 == "poll_cpu"' "$work/poll.txt")
  read -r _ lmed l95 lmax moves < <(awk '$1 == "latency"' "$work/poll.txt")
  read -r _ pmed p95 pmax _ < <(awk '$1 == "round_trip"' "$work/poll.txt")
  out "## Polls on the desktop host" ""
  out "\`bench/poll_latency\`: the keyboard and mouse polled in a loop as the ball wait does, in" \
    "process, for 3 s with nothing arriving, against a bare loop of 1 ms sleeps in the same" \
    "process; then $moves pointer moves over the window, made through a second connection to" \
    "the X server 300 to 600 ms apart (long enough for the polls to settle into their longer" \
    "pauses), each timed until a mouse read reports the new place. The baseline is the X" \
    "server's round trip for the move request itself (XWarpPointer and XSync), in the same run." ""
  out "| | figure | baseline | ratio | target | met |" "|---|---|---|---|---|---|"
  out "| CPU of the idle polls | $idle% of one core | a bare 1 ms sleep loop: $poll_floor% | $(calc "$idle / ($poll_floor > 0 ? $poll_floor : 0.01)" 2) | | |"
  for row in "median:$lmed:$pmed" "95th percentile:$l95:$p95" "worst:$lmax:$pmax"; do
    IFS=: read -r what v b <<<"$row"
    out "| input to poll, $what | $v ms | the move's round trip: $b ms | $(calc "$v / ($b > 0 ? $b : 0.01)" 2) | within 2 ms | $(meets "$v <= 2") |"
  done
  if awk "BEGIN { exit !($lmax > 2) }"; then
    notes+=("**Input to poll** took $lmax ms at worst (median $lmed ms). The time is measured from
the move's request, so the X server's handling of it is part of it (its round trip: median
$pmed ms, worst $pmax ms). The rest is the poll's thread waking: it sleeps in poll(2) on the X
connection and is woken by the event itself, with nothing in between but SDL reading the
event, so what remains is the machine's wake-up of a thread asleep for up to 20 ms, which on
this virtual machine seems to take about a millisecond (not measured on its own).")
  fi
  out ""
fi

if wants desktop; then
  echo "run.sh: the desktop program under Xvfb (about a minute)" >&2
  measure_s=6
  title='Vellmora I'

  # A whole session: the ball waits, the bar waits, the countdown; the peak memory just before
  # the program ends by itself.
  start_watched session "$title" "$program"
  session=$pid
  window=$(xdotool search --onlyvisible --name "^$title\$" | head -n 1)
  sleep 1
  cpu_ball=$(cpu_percent "$session" "$measure_s") || fail "session: the program ended while the ball waited"
  xdotool key --window "$window" Return
  await_screen "$title" 122 266 ffffff session
  sleep 1.5  # the reveal's beeps and pause are over: the bar waits
  cpu_bar=$(cpu_percent "$session" "$measure_s") || fail "session: the program ended while the bar waited"
  xdotool key --window "$window" x
  x_at=$EPOCHREALTIME
  await_screen "$title" 5 5 aaaaaa session
  sleep 0.5
  cpu_countdown=$(cpu_percent "$session" "$measure_s") || fail "session: the program ended during the countdown"
  # Just before the end: the countdown lasts 9 s from the About screen on.
  sleep "$(calc "8.6 - ($EPOCHREALTIME - $x_at)" 2)"
  rss_ours=$(peak_rss_kb "$session")
  [ -n "$rss_ours" ] || fail "session: the program ended before 9 s of countdown"
  for _ in $(seq 50); do
    kill -0 "$session" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$session" 2>/dev/null && fail "session: still running 5 s after the countdown"
  wait "$session"
  status=$?
  forget_pid "$session"
  [ "$status" -eq 0 ] || {
    show_log "$work/session.log"
    fail "session: exit status $status"
  }

  # The minimal program: asleep in SDL_WaitEvent, and a plain loop of 1 ms sleeps.
  start_watched minimal 'Minimal SDL' "$bench_dir/minimal_sdl"
  sleep 1
  cpu_min=$(cpu_percent "$pid" "$measure_s") || fail "minimal_sdl ended"
  stop "$pid"
  start_watched minimal-poll 'Minimal SDL' "$bench_dir/minimal_sdl" --poll
  sleep 1
  cpu_min_poll=$(cpu_percent "$pid" "$measure_s") || fail "minimal_sdl --poll ended"
  stop "$pid"

  # With a sound output running (SDL's dummy one, on any machine): what our speaker's stream
  # adds while the ball waits, against the minimal program keeping the same stream open.
  start_watched speaker "$title" env SDL_AUDIODRIVER=dummy "$program"
  sleep 1
  cpu_ball_audio=$(cpu_percent "$pid" "$measure_s") || fail "speaker: the program ended"
  stop "$pid"
  start_watched minimal-audio 'Minimal SDL' env SDL_AUDIODRIVER=dummy "$bench_dir/minimal_sdl" --audio
  sleep 1
  cpu_min_audio=$(cpu_percent "$pid" "$measure_s") || fail "minimal_sdl --audio ended"
  stop "$pid"

  # Starts of both, taken in turn, each with the sound output SDL finds on the machine and with
  # SDL's dummy one (an output that opens on any machine). The minimal program opens its output
  # as ours does, once its first frame is out; 0.75 s later both have it open, and their peak
  # memory is taken. Sets `frame` and `rss`; the first start of each kind also leaves the
  # resident memory by mapping in $work/mappings-WHO-DRIVER.txt.
  start_and_peak() {
    local who=$1 driver=$2 run=$3 env_=(env)
    [ "$driver" = dummy ] && env_+=(SDL_AUDIODRIVER=dummy)
    if [ "$who" = ours ]; then
      start_watched "start-$who-$driver-$run" "$title" "${env_[@]}" "$program"
    else
      start_watched "start-$who-$driver-$run" 'Minimal SDL' "${env_[@]}" "$bench_dir/minimal_sdl" --audio
    fi
    sleep 0.75
    rss=$(peak_rss_kb "$pid")
    [ -n "$rss" ] || fail "start-$who-$driver-$run: ended before its peak memory was taken"
    [ "$run" = 1 ] && resident_by_mapping "$pid" >"$work/mappings-$who-$driver.txt"
    stop "$pid"
  }
  # Resident KiB of process $1 by what is mapped there: a file's path, or [anon] for the heap,
  # the stacks and anonymous memory; the program itself as [program].
  resident_by_mapping() {
    awk -v ours="$program" -v minimal="$bench_dir/minimal_sdl" '
      /^[0-9a-f]+-[0-9a-f]+ / {
        name = NF >= 6 ? $6 : "[anon]"
        if (name ~ /^\[(heap|stack)/) name = "[anon]"
        if (name == ours || name == minimal) name = "[program]"
        next
      }
      /^Rss:/ { kb[name] += $2 }
      END { for (n in kb) print kb[n], n }' /proc/"$1"/smaps
  }
  starts=15
  for run in $(seq "$starts"); do
    for driver in dummy machine; do
      for who in ours minimal; do
        start_and_peak "$who" "$driver" "$run"
        echo "$frame" >>"$work/frame-$who-$driver.txt"
        echo "$rss" >>"$work/rss-$who-$driver.txt"
      done
    done
  done
  # What SDL found for the machine's sound output, in ours' own words when it found none.
  machine_sound=$(sed -n 's/^vellmora: no sound: //p' "$work/start-ours-machine-1.log" | head -n 1)
  machine_sound=${machine_sound:+none here, \"$machine_sound\"}
  machine_sound=${machine_sound:-the one SDL opened}

  out "## The desktop program" ""
  out "The real program (\`vellmora\`) in a real window under Xvfb, against \`bench/minimal_sdl\`, built" \
    "beside it: a window of the same size, one white frame presented, then asleep in" \
    "SDL_WaitEvent. Both draw with SDL's software renderer into the X server's shared memory" \
    "(SDL's default would be OpenGL, under Xvfb Mesa's software rasteriser). CPU is the process's user and system time (/proc/PID/stat) over wall time," \
    "${measure_s} s each, in % of one core." ""
  out "| while | ours | minimal program asleep | minimal program polling every 1 ms | ours ÷ polling loop | target | met |" \
    "|---|---|---|---|---|---|---|"
  poll_missed=0
  countdown_cpu_missed=0
  for w in "ball:the ball waits:$cpu_ball" "bar:the bar waits (after Enter):$cpu_bar" \
    "countdown:the countdown (after X):$cpu_countdown"; do
    v=${w##*:}
    d=${w#*:}
    d=${d%:*}
    m=$(meets "$v < 1")
    if [ "$m" != yes ]; then
      [ "${w%%:*}" = countdown ] && countdown_cpu_missed=1 || poll_missed=1
    fi
    out "| $d | $v% | $cpu_min% | $cpu_min_poll% | $(calc "$v / ($cpu_min_poll > 0 ? $cpu_min_poll : 0.01)" 2) | < 1% | $m |"
  done
  out "| the ball waits, with a sound output running (SDL's dummy driver) | $cpu_ball_audio% | $cpu_min_audio% (with the same stream open) | | $(calc "$cpu_ball_audio / ($cpu_min_poll > 0 ? $cpu_min_poll : 0.01)" 2) | < 1% | $(meets "$cpu_ball_audio < 1") |"
  out ""
  # Ratios of the medians, and of each start to the minimal program's start next to it.
  ratio_of_medians() { calc "$(median <"$work/$1-ours-$2.txt") / $(median <"$work/$1-minimal-$2.txt")" 2; }
  each_ratio() {
    paste -d' ' "$work/$1-ours-$2.txt" "$work/$1-minimal-$2.txt" | awk '{ printf "%.3f\n", $1 / $2 }' |
      spread 2
  }
  mib() { awk '{ printf "%.2f\n", $1 / 1024 }'; }
  r_frame=$(ratio_of_medians frame dummy)
  r_rss=$(ratio_of_medians rss dummy)
  r_frame_machine=$(ratio_of_medians frame machine)
  r_rss_machine=$(ratio_of_medians rss machine)
  rss_session_ratio=$(calc "$rss_ours / $(median <"$work/rss-minimal-machine.txt")" 2)
  out "Exec to the first frame and peak memory: $starts starts of each, taken in turn, against" \
    "\`bench/minimal_sdl --audio\`, which draws as ours does (a 640×480 window, SDL's software" \
    "renderer, a streaming ARGB8888 texture of 640×480 written whole, copied and presented once)" \
    "and then opens a sound output as ours does, once its first frame is out (48 kHz mono floats)." \
    "The peak memory is VmHWM 0.75 s after the first frame, both with the output open." \
    "Each start's ratio is to the minimal program's start that came right after it." ""
  out "| | ours: min / median / max | minimal program: min / median / max | ratio of the medians | each start's ratio: min / median / max | target | met |" \
    "|---|---|---|---|---|---|---|"
  out "| exec to the first frame on the screen, SDL_AUDIODRIVER=dummy | $(spread 1 <"$work/frame-ours-dummy.txt") ms | $(spread 1 <"$work/frame-minimal-dummy.txt") ms | $r_frame | $(each_ratio frame dummy) | ≤ 1.1 | $(meets "$r_frame <= 1.1") |"
  out "| peak resident memory, SDL_AUDIODRIVER=dummy | $(mib <"$work/rss-ours-dummy.txt" | spread 2) MiB | $(mib <"$work/rss-minimal-dummy.txt" | spread 2) MiB | $r_rss | $(each_ratio rss dummy) | ≤ 1.15 | $(meets "$r_rss <= 1.15") |"
  out "| exec to the first frame, the machine's sound output ($machine_sound) | $(spread 1 <"$work/frame-ours-machine.txt") ms | $(spread 1 <"$work/frame-minimal-machine.txt") ms | $r_frame_machine | $(each_ratio frame machine) | | |"
  out "| peak resident memory, the machine's sound output | $(mib <"$work/rss-ours-machine.txt" | spread 2) MiB | $(mib <"$work/rss-minimal-machine.txt" | spread 2) MiB | $r_rss_machine | $(each_ratio rss machine) | | |"
  out "| peak resident memory, ours just before the end of the whole session above (the machine's sound output; one session) | $(calc "$rss_ours / 1024" 2) MiB | the median above | $rss_session_ratio | | ≤ 1.15 | $(meets "$rss_session_ratio <= 1.15") |"
  out ""
  out "The first frame is on the screen when the X server shows white at (600, 400) of the window" \
    "(\`bench/first_frame\` polls it every millisecond; both programs are watched the same way)." \
    "For ours that is the finished try screen, which is also the first frame the window shows." ""

  # Where ours' extra resident memory is, at the first start with the dummy output.
  out "Where ours holds more resident memory than the minimal program (VmRSS by mapping in" \
    "/proc/PID/smaps, 0.75 s after the first frame of the first start with SDL_AUDIODRIVER=dummy):" ""
  out "| what | KiB, ours − minimal |" "|---|---|"
  awk '
    FNR == 1 { f++ }
    { kb = $1; sub(/^[0-9]+ /, ""); if (f == 1) a[$0] += kb; else b[$0] += kb }
    END {
      for (n in a) if (!(n in b)) { only += a[n]; names = names sprintf("%s%s %d", names == "" ? "" : ", ", n, a[n]) }
      for (n in a) if (n in b && n !~ /^\[/) { d = a[n] - b[n]; shared += d; if (d >= 32) more = more sprintf("%s%s %+d", more == "" ? "" : ", ", n, d) }
      for (n in b) if (!(n in a)) shared -= b[n]
      printf "| the program itself (its code and data, the C++ run-time linked in) | %+d |\n", a["[program]"] - b["[program]"]
      printf "| heap, stacks and anonymous memory (the screen, the fonts, the speaker; SDL'"'"'s texture and buffers are in both) | %+d |\n", a["[anon]"] - b["[anon]"]
      printf "| libraries only ours loads (%s) | %+d |\n", names == "" ? "none" : names, only
      printf "| libraries both load, the pages ours touches beyond the minimal one'"'"'s (%s) | %+d |\n", more == "" ? "none over 32 KiB" : more, shared
    }' "$work/mappings-ours-dummy.txt" "$work/mappings-minimal-dummy.txt" | sed 's#/usr/lib/x86_64-linux-gnu/##g; s#/lib/x86_64-linux-gnu/##g' >>"$results"
  out ""

  out "### What remains of the gap" ""
  out "Looked into with an LD_PRELOAD shim timing each SDL call, \`strace -f -tt\`, \`LD_DEBUG=statistics\`" \
    "and /proc/PID/smaps (figures from those runs)." \
    "The start: both spend some 20 ms in SDL's video start (the X connection, its extensions, the" \
    "input method, a D-Bus session) and some 2.5 ms in the first present (the X server takes the" \
    "window's 1.2 MB of shared memory for the first time); those are SDL's and the X server's." \
    "Ours adds two round trips to the X server that the minimal program does not make: the" \
    "desktop's usable area, for the window's whole scale (SDL_GetDisplayUsableBounds, about" \
    "0.4 ms), and the window's minimum size, which SDL sets by reading the window's size hints" \
    "back first (SDL_SetWindowMinimumSize, about 0.4 ms); then the try screen's drawing and the" \
    "conversion of the screen into the texture, 0.2 to 0.3 ms each. Its window is created hidden" \
    "and mapped with the finished try screen, at the program's first wait, so the first frame" \
    "presented is the only one drawn before it (the blank screen initgraph leaves is never shown" \
    "on its own)." \
    "The memory: ours holds its 640×480 screen (300 KiB, in the heap) and its code and data" \
    "with the part of the C++ run-time it uses; libpng and zlib, which only the screenshots need," \
    "cost their mapped pages (some 90 KiB each); and its drawing and SDL's text input touch more" \
    "pages of libm, libc and Xlib. Over a whole session these grow by some 0.4 MiB: more of" \
    "libc and libm for the reveal and the About screen, Xlib's text conversion module at the first" \
    "key, and, where no sound output can be had, ALSA's configuration read again at each key" \
    "(the speaker tries the output again then). SDL's texture and its window surface are in" \
    "both figures alike, as is everything SDL, Xlib and the sound libraries load." ""

  out "What limits the minimal program's own figures: asleep in SDL_WaitEvent it wakes only for" \
    "X events, so its CPU is what the measurement can resolve (1/$(getconf CLK_TCK) s of CPU over ${measure_s} s," \
    "0.2%); polling every 1 ms it pays $cpu_min_poll% for a thousand wake-ups a second on this" \
    "virtual machine, whose timer wake-ups are dear." ""
  if [ "$poll_missed" = 1 ]; then
    notes+=("**CPU while the ball or the bar waits** ($cpu_ball% and $cpu_bar%) is the price of the
program's busy polling: the ball wait and the choice bar call \`kbhit\` and the mouse in a tight
loop, and the desktop host answers every poll that found nothing with one sleep on the X
connection (\`SdlHost::idle\`, src/pc/host/sdl/sdl_host.cpp): 1 ms for the first 250 ms after
any input, 20 ms from then on. On this virtual machine a loop of 1 ms sleeps alone costs
$cpu_min_poll%; what remains here is fifty to a hundred wake-ups a second and the quiet pumps
of SDL's event queue every 50 ms. Longer pauses would cost nothing in latency (input ends
them at once).")
  fi
  if [ "$countdown_cpu_missed" = 1 ]; then
    notes+=("**CPU during the countdown** ($cpu_countdown%) is not the wait: \`delay(1000)\` sleeps in
SDL_WaitEventTimeout with a handful of wake-ups a second. It is the one frame a second: the
host converts the whole 640×480 screen to ARGB and SDL's software renderer copies it into the
X server's shared memory. Uploading only the rows that changed would cut that (the
framebuffer would have to keep track of them).")
  fi
  if awk "BEGIN { exit !($r_frame > 1.1) }"; then
    notes+=("**Exec to the first frame** was $r_frame× the minimal program's (SDL_AUDIODRIVER=dummy;
$r_frame_machine× with the machine's sound output): see \"What remains of the gap\" under
\"The desktop program\".")
  fi
  if awk "BEGIN { exit !($r_rss > 1.15) }"; then
    notes+=("**Peak memory** was $r_rss× the minimal program's (SDL_AUDIODRIVER=dummy;
$r_rss_machine× with the machine's sound output): see the table of where ours holds more, and
\"What remains of the gap\", under \"The desktop program\".")
  fi
  # The stream's own share, where it is large enough to tell from the polling.
  if awk "BEGIN { exit !($cpu_ball_audio >= 1) }"; then
    notes+=("**With a sound output running** the ball wait cost $cpu_ball_audio%; a sound stream like
the speaker's costs $cpu_min_audio% on its own (the minimal program with the same stream open).
The speaker's buffers are 512 samples (about 11 ms; the tones are placed in them to the
sample, so their length does not matter for timing): SDL's audio thread wakes some 90 times a
second even in silence, and SDL2 keeps a paused device's thread running too. Longer buffers
make closing the program wait longer for a tone's fade-out (1024 samples doubled it to
70-90 ms); closing the device after a long silence and opening it again at the next tone
would take the cost away, at the price of the opening time before that tone.")
  fi
fi

# --- the clock -----------------------------------------------------------------------------------

if wants clock; then
  echo "run.sh: waits on the real clock (about a minute)" >&2
  "$bench_dir/clock_accuracy" 100 10 3 >"$work/clock.txt" 2>"$work/clock.log" ||
    {
      show_log "$work/clock.log"
      fail "clock_accuracy failed"
    }
  out "## Waits on the real clock" ""
  out "\`bench/clock_accuracy\`: pc::delay on the desktop host with its window open under Xvfb," \
    "timed with std::chrono::steady_clock around each call; the baseline is a plain" \
    "std::this_thread::sleep_for of the same length in the same run. Worst is the one farthest" \
    "from the asked length." ""
  out "| wait | asked | runs | median | worst | baseline median | baseline worst | median ÷ asked | target | met |" \
    "|---|---|---|---|---|---|---|---|---|---|"
  clock_missed=0
  for ms in 30 900 1000; do
    read -r _ _ n med worst < <(awk -v ms="$ms" '$1 == "delay" && $2 == ms' "$work/clock.txt")
    read -r _ _ _ bmed bworst < <(awk -v ms="$ms" '$1 == "sleep_for" && $2 == ms' "$work/clock.txt")
    m=$(meets "($med - $ms) <= 1 && ($med - $ms) >= -1 && ($worst - $ms) <= 1 && ($worst - $ms) >= -1")
    [ "$m" = yes ] || clock_missed=1
    out "| pc::delay($ms) | $ms ms | $n | $med ms | $worst ms | $bmed ms | $bworst ms | $(calc "$med / $ms" 5) | within 1 ms | $m |"
  done
  read -r _ _ n med worst < <(awk '$1 == "countdown"' "$work/clock.txt")
  countdown_met=$(meets "($worst - 9000) <= 10 && ($worst - 9000) >= -10")
  out "| the About screen, drawing and nine steps (vellmora::info) | 9000 ms | $n | $med ms | $worst ms | | | $(calc "$med / 9000" 5) | within 10 ms | $countdown_met |"
  out ""
  if [ "$clock_missed" = 1 ]; then
    notes+=("**A pc::delay was off by more than 1 ms** at least once: see the worst column against
the baseline's. Where the plain sleep_for overran as much, the machine's scheduling is the
limit, not the host: on a busy virtual machine a sleeping thread is sometimes woken a
millisecond or more late, and the host's last step before the deadline is itself a sleep
(\`SdlHost::wait_until\` sleeps to within 0.07 ms and spins only that last bit).")
  fi
  if [ "$countdown_met" != yes ]; then
    notes+=("**The countdown** drifted by more than 10 ms over its nine steps: each step's
drawing and frame upload comes on top of its \`delay(1000)\`, as on the PC.")
  fi
fi

# --- with the sound server ---------------------------------------------------------------------

if wants sound; then
  echo "run.sh: the program on a sound server of its own (about three and a half minutes)" >&2
  title='Vellmora I'
  rate=48000
  # Every client from here on reaches our server only.
  unset VELLMORA_VOLUME SDL_AUDIO_DEVICE_NAME
  start_sound_server "$work" pulseaudio "$rate" || fail "the sound server did not come up"
  server_pids=("${sound_server_pids[@]}")
  ticks=$(getconf CLK_TCK)

  # The CPU time so far, user and system in clock ticks, of each process named, after the
  # moment: "SECONDS TICKS...".
  cpu_mark() {
    local p s line=$EPOCHREALTIME
    for p in "$@"; do
      s=$(</proc/"$p"/stat) || return 1
      read -r -a s <<<"${s##*) }"
      line+=" $((s[11] + s[12]))"
    done
    echo "$line"
  }
  # The next $1 seconds of the processes named: "SECONDS TICKS..." of that span.
  cpu_span() {
    local seconds=$1 a b
    shift
    a=$(cpu_mark "$@") || return 1
    sleep "$seconds"
    b=$(cpu_mark "$@") || return 1
    awk -v a="$a" -v b="$b" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
      printf "%.3f", y[1] - x[1]; for (i = 2; i <= n; i++) printf " %d", y[i] - x[i]; print "" }'
  }
  # Spans (lines of cpu_span) as % of one core: with no column, each line's processes together,
  # one line each; with columns (2 = the first process), those columns over all the spans.
  cpu_of() {
    local file=$1
    shift
    awk -v t="$ticks" -v cols="$*" 'BEGIN { n = split(cols, c, " ") }
      { s += $1; if (n == 0) { v = 0; for (i = 2; i <= NF; i++) v += $i; printf "%.3f\n", 100 * v / t / $1 }
        else for (i = 1; i <= n; i++) sum += $(c[i]) }
      END { if (n > 0) printf "%.2f\n", 100 * sum / t / s }' "$file"
  }
  # "MIN / MEDIAN / MAX" of the numbers on standard input, to $1 decimals.
  # Sleeps until the moment $1 (an EPOCHREALTIME) plus the seconds that follow it.
  sleep_until() {
    local left
    left=$(awk -v now="$EPOCHREALTIME" \
      'BEGIN { t = -now; for (i = 1; i < ARGC; i++) t += ARGV[i]; printf "%.3f", (t > 0 ? t : 0) }' "$@")
    sleep "$left"
  }
  # Notes whether the program has a stream on the server, for the wait named $1.
  note_streams() {
    read_streams
    echo "$1 $stream_count" >>"$work/streams.txt"
  }

  # The sink's monitor recorded into $1, from a fifth of a second before we go on.
  start_recording() {
    parec --device=listener.monitor --format=float32le --channels=1 --rate=$rate \
      --latency-msec=10 --raw --client-name=listener >"$1" 2>"$work/recorder.log" &
    recorder=$!
    pids+=("$recorder")
    local _
    for _ in $(seq 100); do
      (($(stat -c %s "$1") / 4 >= rate / 5)) && return 0
      sleep 0.1
    done
    show_log "$work/recorder.log"
    fail "the recording did not start within 10 s"
  }
  # Sends $2 (an xdotool key name) to the window while key_watch notes when it arrives and how
  # the recording $1 grows, into $3; $4 and $5 are key_watch's seconds before and after. Sets
  # `sent` to the moment just before the key.
  watched_key() {
    local capture=$1 key=$2 log=$3 watcher _
    rm -f "$work/watch.out"
    "$bench_dir/key_watch" "$window" "$capture" "$log" "$4" "$5" >"$work/watch.out" \
      2>>"$work/key_watch.log" &
    watcher=$!
    pids+=("$watcher")
    for _ in $(seq 500); do
      grep -q ready "$work/watch.out" 2>/dev/null && break
      sleep 0.01
    done
    sent=$EPOCHREALTIME
    xdotool key --window "$window" "$key"
    wait "$watcher" || {
      show_log "$work/key_watch.log"
      fail "key_watch saw no key"
    }
    forget_pid "$watcher"
  }
  # A reveal after a long silence (i), then T within a few tenths of a second of its tones'
  # end and the next reveal (ii), recorded into $1; key logs $2-i.log and $2-ii.log. Ends with
  # the second reveal's tones over and the recording stopped; sets `second` to its key's moment.
  # The tones end 30 ms + 900 ms (and the drawing between) after the key.
  reveal_pair() {
    local first t_at
    start_recording "$1"
    watched_key "$1" Return "$2-i.log" 0.3 0.3
    first=$sent
    sleep_until "$first" 1.05
    t_at=$EPOCHREALTIME
    xdotool key --window "$window" t
    watched_key "$1" Return "$2-ii.log" 0.1 0.3
    second=$sent
    calc "1000 * ($second - $t_at)" 0 >>"$work/t-to-enter.txt"
    echo >>"$work/t-to-enter.txt"
    sleep_until "$second" 1.3
    stop "$recorder"
    echo "$1 $2-i.log $2-ii.log" >>"$work/pairs.txt"
  }
  # The About screen's countdown: X; a span from 0.3 s to 1.9 s into its 9 s (into $1-open.txt),
  # while the output may still be open after the key; the streams 2.5 s in; a span from 2.7 s
  # to 8.2 s (into $1.txt); the streams 8.3 s in; and the program's own end.
  countdown() {
    local x_at
    xdotool key --window "$window" x
    x_at=$EPOCHREALTIME
    sleep_until "$x_at" 0.3
    cpu_span 1.6 "$session" "${server_pids[@]}" >>"$1-open.txt" ||
      fail "sound: the program ended in the countdown"
    sleep_until "$x_at" 2.5
    note_streams countdown
    sleep_until "$x_at" 2.7
    cpu_span 5.5 "$session" "${server_pids[@]}" >>"$1.txt" ||
      fail "sound: the program ended in the countdown"
    sleep_until "$x_at" 8.3
    note_streams countdown
    for _ in $(seq 50); do
      kill -0 "$session" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$session" 2>/dev/null && fail "sound: still running 5 s after the countdown"
    wait "$session"
    local status=$?
    forget_pid "$session"
    [ "$status" -eq 0 ] || {
      show_log "$work/sound-$2.log"
      fail "sound: exit status $status"
    }
  }

  # The baselines: the minimal program asleep, without sound, and the server with no client,
  # both in the same spans.
  start_watched sound-minimal 'Minimal SDL' "$bench_dir/minimal_sdl"
  sleep 1
  for run in 1 2 3; do
    cpu_span 10 "$pid" "${server_pids[@]}" >>"$work/cpu-baseline.txt" || fail "minimal_sdl ended"
  done
  stop "$pid"

  # Three whole sessions (the ball waits, two reveals, the bar waits, the countdown), each
  # followed by a shorter one (two reveals, the countdown) whose countdown makes a span of 10 s
  # or more with the first's.
  for run in 1 2 3; do
    start_watched "sound-$run" "$title" env SDL_AUDIODRIVER=pulseaudio "$program"
    session=$pid
    window=$(xdotool search --onlyvisible --name "^$title\$" | head -n 1)
    sleep 3
    note_streams ball
    sleep 0.2
    cpu_span 10 "$session" "${server_pids[@]}" >>"$work/cpu-ball.txt" ||
      fail "sound: the program ended while the ball waited"
    note_streams ball
    reveal_pair "$work/capture-$run.raw" "$work/keys-$run"
    sleep_until "$second" 3.5  # 2.5 s after the tones' end
    note_streams bar
    sleep 0.2
    cpu_span 10 "$session" "${server_pids[@]}" >>"$work/cpu-bar.txt" ||
      fail "sound: the program ended while the bar waited"
    note_streams bar
    countdown "$work/cpu-countdown-a" "$run"

    start_watched "sound-$run-short" "$title" env SDL_AUDIODRIVER=pulseaudio "$program"
    session=$pid
    window=$(xdotool search --onlyvisible --name "^$title\$" | head -n 1)
    sleep 4.5
    note_streams ball
    reveal_pair "$work/capture-$run-short.raw" "$work/keys-$run-short"
    sleep_until "$second" 1.6
    countdown "$work/cpu-countdown-b" "$run-short"
  done
  # A span of each of two sessions' countdowns, together.
  join_spans() {
    paste -d' ' "$1" "$2" | awk '{ h = NF / 2; printf "%.3f", $1 + $(h + 1)
      for (i = 2; i <= h; i++) printf " %d", $i + $(h + i); print "" }'
  }
  join_spans "$work/cpu-countdown-a.txt" "$work/cpu-countdown-b.txt" >"$work/cpu-countdown.txt"
  join_spans "$work/cpu-countdown-a-open.txt" "$work/cpu-countdown-b-open.txt" \
    >"$work/cpu-open.txt"

  # Opening and closing the output, on the server and on SDL's dummy driver.
  for driver in pulseaudio dummy; do
    SDL_AUDIODRIVER=$driver "$bench_dir/audio_reopen" 20 200 >"$work/reopen-$driver.txt" \
      2>"$work/reopen.log" || {
      show_log "$work/reopen.log"
      fail "audio_reopen failed on $driver"
    }
  done

  # --- what was measured ---
  while read -r capture log_i log_ii; do
    "$bench_dir/key_to_tone" --rate "$rate" "$capture" "$log_i" "$log_ii" >>"$work/latency.txt" \
      2>>"$work/key_to_tone.log" || {
      show_log "$work/key_to_tone.log"
      fail "key_to_tone found no reveal after a key in $capture"
    }
  done <"$work/pairs.txt"
  after_silence=$(awk '$1 ~ /-i\.log$/ { print $2 }' "$work/latency.txt")
  after_tone=$(awk '$1 ~ /-ii\.log$/ { print $2 }' "$work/latency.txt")
  keys=$(grep -c . <<<"$after_silence")
  med_silence=$(median <<<"$after_silence")
  med_tone=$(median <<<"$after_tone")
  latency_gap=$(calc "$med_silence - $med_tone" 2)
  since=$(awk '$1 ~ /-ii\.log$/ { print $4 }' "$work/latency.txt" | spread 0)
  look=$(awk '{ print $3 }' "$work/latency.txt" | spread 2)
  length_error=$(awk '$1 ~ /-i\.log$/ { print $5 }' "$work/latency.txt" | spread 1)
  length_error_tone=$(awk '$1 ~ /-ii\.log$/ { print $5 }' "$work/latency.txt" | spread 1)

  base_min=$(cpu_of "$work/cpu-baseline.txt" 2)
  base_server=$(cpu_of "$work/cpu-baseline.txt" 3)
  base_sum=$(calc "$base_min + $base_server" 2)
  out "## With the sound server" ""
  out "The real program with SDL_AUDIODRIVER=pulseaudio, in a window under the same Xvfb, playing to" \
    "a PulseAudio daemon of the run's own (\`tests/support/sound_server.sh\`: one null sink, no other" \
    "client but the measurements' own). CPU is the user and system time of the program and of the" \
    "server together (/proc/PID/stat) over wall time, in % of one core: three sessions, each span" \
    "10 s with nothing recording, begun 2.5 s or more after the last tone or key; the About" \
    "screen's countdown lasts 9 s, so each of its spans is 5.5 s of two sessions' countdowns" \
    "together (11 s). One tick is 1/$ticks s, $(calc "100 / $ticks / 10" 2)% over 10 s." \
    "The baselines are measured together, in three spans of 10 s: \`bench/minimal_sdl\` asleep" \
    "(without sound) and the server with no client at all." ""
  out "| while | program + server: min / median / max | program, all spans | server, all spans | a stream on the server | target | met |" \
    "|---|---|---|---|---|---|---|"
  cpu_missed=0
  for w in "ball:the ball waits (3 s after the window appeared)" \
    "bar:the bar waits (2.5 s after the tones ended)" \
    "countdown:the About screen's countdown (2.7 s after X)"; do
    name=${w%%:*}
    file=$work/cpu-$name.txt
    med=$(cpu_of "$file" | median)
    m=$(meets "$med <= 0.5")
    [ "$m" = yes ] || cpu_missed=1
    with=$(awk -v w="$name" '$1 == w && $2 != 0' "$work/streams.txt" | grep -c .)
    all=$(awk -v w="$name" '$1 == w' "$work/streams.txt" | grep -c .)
    out "| ${w#*:} | $(cpu_of "$file" | spread 2)% | $(cpu_of "$file" 2)% | $(cpu_of "$file" 3)% | in $with of $all samples | ≤ 0.5% | $m |"
  done
  open_program=$(cpu_of "$work/cpu-open.txt" 2)
  open_server=$(cpu_of "$work/cpu-open.txt" 3)
  out "| the countdown's first seconds (0.3 s to 1.9 s after X, two sessions together: 3.2 s), the output woken by the key | $(cpu_of "$work/cpu-open.txt" | spread 2)% | $open_program% | $open_server% | | | |"
  out "| baseline: the minimal program asleep, and the server with no client | $base_sum% (the two together) | $base_min% | $base_server% | | | |"
  out ""
  streams_with=$(awk '$2 != 0' "$work/streams.txt" | grep -c .)
  streams_all=$(grep -c . "$work/streams.txt")
  streams_met=$(meets "$streams_with == 0")
  out "| | samples | with a stream of the program | target | met |" "|---|---|---|---|---|"
  out "| the program's streams (pactl list short sink-inputs), each 2.5 s or more after the last tone or key: at the start and the end of each ball and bar span, 2.5 s and 8.3 s into each countdown | $streams_all | $streams_with | none after two seconds of silence | $streams_met |"
  out ""

  out "### From a key to its tone at the sink" ""
  out "Enter on the ball (\`xdotool key\` on the window), to the first sample of the reveal's 345 Hz" \
    "tone reaching the sink: (i) after a long silence, 4.5 s or more since anything was heard" \
    "or typed; (ii) right after a tone: T once the tones of a reveal (i) have ended, then Enter" \
    "$(spread 0 <"$work/t-to-enter.txt") ms after T, $since ms after the tones ended (min / median / max)." \
    "$keys keys of each, over six sessions." ""
  out "| | keys | min / median / max | target | met |" "|---|---|---|---|---|"
  out "| (i) after a long silence | $keys | $(spread 2 <<<"$after_silence") ms | | |"
  out "| (ii) right after a tone | $keys | $(spread 2 <<<"$after_tone") ms | | |"
  out "| (i) − (ii), the medians | | $latency_gap ms | within 10 ms | $(meets "$latency_gap <= 10 && $latency_gap >= -10") |"
  out ""
  out "How the key and the sink are put on one clock (\`bench/key_watch\`, \`bench/key_to_tone\`): a" \
    "watcher listens for key presses on the program's window beside the program, so the X server" \
    "tells it of the key in the same instant, and looks at the recording's file every 0.25 ms," \
    "noting on CLOCK_MONOTONIC each moment it grew. A null sink hands each block it takes from" \
    "its streams to its monitor at once, so the tone reached the sink when the block holding" \
    "its first sample (found on the recording's own samples) reached the file, less the way" \
    "from the monitor through parec to the file: the same for every key, so it cancels in the" \
    "difference. The error: for the key, the watcher's wake-up for the X connection, which it" \
    "sleeps on (a fraction of the 0.25 ms between looks); for the tone, the time between the" \
    "last look that did not see it and the one that did ($look ms, min / median / max), by" \
    "which the latency may be too long." \
    "Placing the key on the recording's sample clock by the recording's length at the key" \
    "would have been off by $length_error ms in (i) and $length_error_tone ms in (ii): the null" \
    "sink renders ahead of its clock by as much as its streams ask, so when the program's" \
    "stream opens the offset between the two clocks moves." ""

  out "### Opening the output again" ""
  out "\`bench/audio_reopen\`: SDL_OpenAudioDevice as the speaker opens it (48 kHz mono floats, 512" \
    "samples), started at once, until its first callback, then SDL_CloseAudioDevice; 20 cycles" \
    "200 ms apart, on the server and, as the baseline, on SDL's dummy driver (SDL's own share)." ""
  out "| | on the server: min / median / max | SDL's dummy driver: min / median / max |" "|---|---|---|"
  for row in "open:SDL_OpenAudioDevice and unpausing" "first_callback:from the open to the first callback" \
    "close:SDL_CloseAudioDevice"; do
    read -r _ a b c < <(awk -v n="${row%%:*}" '$1 == n' "$work/reopen-pulseaudio.txt")
    read -r _ d e f < <(awk -v n="${row%%:*}" '$1 == n' "$work/reopen-dummy.txt")
    out "| ${row#*:} | $a / $b / $c ms | $d / $e / $f ms |"
  done
  out ""

  if [ "$cpu_missed" = 1 ]; then
    notes+=("**CPU of the program and the server in a wait** was more than 0.5% of one core (see
\"With the sound server\"). The server alone with no client costs $base_server%, and the minimal
program asleep $base_min%; the program's own polls are the rest (see \"The desktop program\").
While the program holds a stream, as in the first seconds after any key, the server costs
$open_server% and the program $open_program%: both wake for every buffer of the stream, silence
or not.")
  fi
  if [ "$streams_met" != yes ]; then
    notes+=("**The program kept a stream on the server** in $streams_with of $streams_all samples taken
2.5 s or more after the last tone or key: its output stays open in silence.")
  fi
  if ! awk "BEGIN { exit !($latency_gap <= 10 && $latency_gap >= -10) }"; then
    notes+=("**Key to tone after a long silence** took $latency_gap ms longer (medians) than right
after a tone: the output is opened again at the key, and its opening comes before the tone.")
  fi
fi

# --- a frame of the window at each scale ---------------------------------------------------------

if wants scaler; then
  echo "run.sh: a frame of the window at 1920x1080, at each scale" >&2
  "$bench_dir/scaler_bench" 1920 1080 15 20 >"$work/scaler.md" 2>"$work/scaler.log" || {
    show_log "$work/scaler.log"
    fail "scaler_bench failed"
  }
  out "## A frame of the window at each scale" ""
  out "\`scaler_bench\`: the desktop host's frame on SDL's software renderer at a 1920x1080 window" \
    "(SDL's dummy driver: the window system's own copy to the screen, alike for all, left out)," \
    "the screen changed before each frame or not, in alternating rounds; and the fit scale's" \
    "sharp scaler alone, making its 1440x1080 picture into memory." ""
  while IFS= read -r line; do out "$line"; done <"$work/scaler.md"
  scaler_ms=$(awk -F'|' '/sharp scaler alone/ { gsub(/ ms| /, "", $4); print $4 }' "$work/scaler.md")
  [ -n "$scaler_ms" ] || fail "scaler_bench gave no figure"
  out "" "Target: the sharp scaler's picture well under a millisecond (at most 0.5 ms, median):" \
    "$(meets "$scaler_ms <= 0.5") ($scaler_ms ms). The rest of a fit frame is SDL's: the bars," \
    "and the copy of the picture (1.27 times the pixels of the whole scale's) to the window." ""
  [ "$(meets "$scaler_ms <= 0.5")" = yes ] || notes+=("**The sharp scaler took over 0.5 ms** for a
1440x1080 picture ($scaler_ms ms, median): see \"A frame of the window at each scale\".")
fi

# --- Wayland ---------------------------------------------------------------------------------------

if wants wayland; then
  echo "run.sh: the ball waiting under Wayland and X11 (about 40 s)" >&2
  bash "$here/wayland_idle.sh" "$build" >"$work/wayland.md" 2>"$work/wayland.log" || {
    show_log "$work/wayland.log"
    fail "wayland_idle.sh failed"
  }
  while IFS= read -r line; do out "$line"; done <"$work/wayland.md"
  out ""
  grep -q '^Target: .*: yes' "$work/wayland.md" || notes+=("**The waiting program under Wayland
took more than 1.2x its CPU under X11**: see \"The ball waiting, Wayland against X11\".")
fi

# --- the web page ---------------------------------------------------------------------------------

if wants web; then
  site=${WEB_SITE:-$(dirname "$build")/web/site}
  if [ ! -f "$site/index.html" ]; then
    out "## The web page's first frame" "" "Not measured: no page in $site (\`make web\` builds it)." ""
    notes+=("**The web page's first frame was not measured**: no page in $site (\`make web\`).")
  else
    echo "run.sh: the web page's first frame (about a minute)" >&2
    bash "$here/web_first_frame.sh" "$site" 15 >"$work/web.md" 2>"$work/web.log" || {
      show_log "$work/web.log"
      fail "web_first_frame.sh failed"
    }
    while IFS= read -r line; do out "$line"; done <"$work/web.md"
    out ""
    grep -q '| ≤ 2× | yes |' "$work/web.md" || notes+=("**The web page's first frame took more than twice
a blank page's**: see \"The web page's first frame\".")
  fi
fi

# --- a newcomer's first commands: measured by make test-newcomer, kept as they are ------------

if [ ${#sections[@]} -eq ${#all_sections[@]} ] && [ -f "$here/RESULTS.md" ]; then
  awk '/^## / { keep = ($0 == "## A newcomer'"'"'s first commands") } keep' "$here/RESULTS.md" \
    >"$work/newcomer.md"
  while IFS= read -r line; do out "$line"; done <"$work/newcomer.md"
fi

# --- the end ---------------------------------------------------------------------------------------

out "## What misses its target, and why" ""
if [ ${#notes[@]} -eq 0 ]; then
  out "Nothing: every target was met in this run."
else
  for n in "${notes[@]}"; do out "$n" ""; done
fi

if [ ${#sections[@]} -eq ${#all_sections[@]} ]; then
  cp "$results" "$here/RESULTS.md"
  echo "run.sh: written $here/RESULTS.md" >&2
else
  cat "$results"
fi
