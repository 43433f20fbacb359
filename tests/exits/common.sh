# Shared by the scripts in this folder, which source it: an X server of our own, the real
# program started in it as a person's shell would start it, and the checks of how it ended.
#
# The sourcing script sets `me` (its name, for messages), `program` and `sound_tail` first, and
# reads what the functions set. Everything started here is remembered by PID and ended by PID
# on every way out (tests/support/scaffold.sh, which makes the work folder here); nothing is
# ever looked up by name.
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=tests/support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

title='Vellmora I'
# SDL's file output writes the tone as the speaker makes it: mono 32-bit floats at this rate.
sound_rate=48000

# The work folder in memory (/dev/shm) where it can be. The program writes its recording there
# while it is being ended, and a process is not gone until each of its threads is: a thread
# writing to a disk that other work keeps busy can wait seconds in the kernel for the file
# system (its journal), deaf to every signal, and the program would seem slow to end.
memory=/dev/shm
if [ "$(stat -f -c %T "$memory" 2>/dev/null)" = tmpfs ] && [ -w "$memory" ]; then
  TMPDIR=$memory scaffold exits
else
  scaffold exits
fi
program_pid=
watchdog_pid=
declare -a extra_pids=()
end_on_exit program_pid extra_pids
# The speaker at its own volume, whatever the caller's: the recordings must hold the tones.
unset VELLMORA_VOLUME

# Milliseconds from EPOCHREALTIME-style time $1 to $2, to 0.1 ms.
ms_between() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

# Whether $1 <= $2, as decimal numbers.
at_most() {
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'
}

# Starts the program on our display as an interactive shell would: every signal at its default
# (a script's background job would otherwise ignore SIGINT), its sound recorded in NAME.raw.
# Sets program_pid and window, or fails.
start_program() {
  local name=$1
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" \
    env --default-signal "$program" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  expect_window "$name" 10
}

# Arms a watchdog for the program: if it has not ended $2 seconds from now, the watchdog notes
# whether it was spinning or asleep, and kills it. Armed before the program is asked to end, so
# that starting it takes nothing from the time measured.
arm_watchdog() {
  local name=$1 limit=$2
  rm -f "$work/$name.overdue"
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$limit" &
    sleeper=$!
    wait "$sleeper"
    ticks=$(cpu_ticks "$program_pid")
    sleep 0.5
    ticks=$(($(cpu_ticks "$program_pid") - ticks))
    if ((ticks > 10)); then what="spinning"; else what="asleep"; fi
    echo "still running ${limit} s after it was asked to end, $what" \
      "($ticks CPU ticks in the last 0.5 s; threads: $(thread_states "$program_pid"))" \
      >"$work/$name.overdue"
    kill_tree "$program_pid"
  ) &
  watchdog_pid=$!
  extra_pids+=("$watchdog_pid")
}

# Waits for the program to end, or for the watchdog to end it; reaps it and sets status, and
# ended (the time just after the reaping, as EPOCHREALTIME). Fails if the watchdog had to act.
await_exit() {
  local name=$1
  wait "$program_pid"
  status=$?
  ended=$EPOCHREALTIME
  program_pid=
  disarm_watchdog
  if [ -s "$work/$name.overdue" ]; then
    fail "$name: $(cat "$work/$name.overdue")"
    show_logs "$name"
    return 1
  fi
}

# Ends the watchdog of arm_watchdog before it acts.
disarm_watchdog() {
  kill -TERM "$watchdog_pid" 2>/dev/null
  wait "$watchdog_pid" 2>/dev/null
}

# The threads of process $1 as NAME STATE (WHERE): the state of /proc (S asleep, R running, D
# in the kernel, deaf to signals until it returns) and the kernel function it waits in.
thread_states() {
  local task comm state wchan list=''
  for task in /proc/"$1"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    state=$(sed 's/.*) \([A-Z]\).*/\1/' "$task/stat" 2>/dev/null)
    wchan=$(cat "$task/wchan" 2>/dev/null)
    list+="${list:+, }$comm $state${wchan:+ ($wchan)}"
  done
  echo "${list:-none}"
}

# User plus system time of process $1 so far, in clock ticks.
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Whether no window named like ours is left on the X server, allowing it a moment to notice a
# client that went away.
window_gone() {
  local _
  for _ in $(seq 50); do
    xdotool search --name "^$title\$" >/dev/null 2>&1 || return 0
    sleep 0.01
  done
  return 1
}

# The recording NAME.raw summed up: sets sound_length, sound_ms and silent_tail (all in ms), and
# silent_samples (the silent tail in samples).
read_sound() {
  local name=$1
  if [ ! -f "$work/$name.raw" ]; then
    fail "$name: no sound recording (SDL's disk output was not used)"
    return 1
  fi
  read -r sound_length sound_ms silent_tail silent_samples < <("$sound_tail" "$work/$name.raw" "$sound_rate")
}

# Fails unless the recording NAME.raw stays as it is: nothing sounds once the program is gone.
recording_stopped() {
  local name=$1 before after
  before=$(stat -c %s "$work/$name.raw" 2>/dev/null)
  sleep 0.2
  after=$(stat -c %s "$work/$name.raw" 2>/dev/null)
  [ "$before" = "$after" ] || fail "$name: the recording grew from $before to $after bytes after the end"
}
