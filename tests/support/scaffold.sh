# Sourced first by the bash tests, and by the benchmarks that drive the real program: a work
# folder of the script's own, `fail`, and the way out. On every way out of the script the
# processes it started are ended by their PIDs (never looked up by name), then the servers it
# started are stopped, and its work folder is removed when it passed, or kept and named when it
# failed. xvfb.sh, weston.sh, sound_server.sh and tmux.sh build on it; their start functions
# add their own stops to the way out.
#
# The sourcing script sets `me` (its name, for messages), checks its tools with `need`, then
# calls `scaffold NAME`, names the variables that hold the PIDs of what it starts, and says what
# it tests:
#
#   me=wayland.sh
#   title='Vellmora I'
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
#   need Xvfb xdotool
#   scaffold window
#   program_pid=
#   end_on_exit program_pid
#   start_x
#   ...
#   [ "$status" -eq 0 ] || fail "session: exit status $status, not 0"
#   ...
#   finish
# shellcheck shell=bash disable=SC2034,SC2154

[ -z "${scaffold_sourced:-}" ] || return 0
scaffold_sourced=1

# A test never reads or draws on the terminal it was started from. CTest hands every test its
# own standard input, and under `make test` in a person's terminal that is the terminal, which
# is also every test's controlling terminal: a program of ours that finds no display there
# would show its failure screen on it and wait for a key, and one in a background process group
# (under `timeout`) would be stopped for touching it. So a script that has a terminal starts
# again at once as it was started (its command line as the kernel keeps it: the script may have
# taken its options off "$@" already), with /dev/null as its standard input and without the
# terminal: it gives it up (TIOCNOTTY, from perl, which then starts the script again in the same
# process), staying in its process group, so that Ctrl+C there still ends it with the rest of the
# run. A script that leads the terminal's session (a tmux pane's command) would hang it up that
# way: it starts again in a session of its own instead (setsid, which waits for it and gives its
# status). A test that wants a terminal gives the program one of its own (tmux.sh). Only the
# script run itself, not an interactive shell that sources this.
if [[ $- != *i* && $BASHPID == "$$" && ${BASH_SOURCE[-1]} == "$0" && -f $0 ]]; then
  if { : </dev/tty; } 2>/dev/null && mapfile -d '' -t scaffold_argv </proc/$$/cmdline; then
    if (($(ps -o sid= -p $$) == $$)); then
      exec setsid --wait "${scaffold_argv[@]}" </dev/null
    fi
    # shellcheck disable=SC2016  # perl's own variables
    exec perl -e 'require "sys/ioctl.ph";
      if (open(my $fh, "+<", "/dev/tty")) { ioctl($fh, TIOCNOTTY(), 0); close($fh); }
      exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n";' -- "${scaffold_argv[@]}" </dev/null
  fi
  [ -t 0 ] && exec </dev/null
fi

scaffold_pid_vars=()  # the variables named by end_on_exit, in order
scaffold_stops=()     # the functions named by stop_on_exit, in the order they were added

# Makes the work folder $work (vellmora-NAME.XXXXXX in the temporary folder), sets failed and
# failures to 0, and sets the way out, on exit and on SIGINT, SIGTERM and SIGHUP (which fail).
#   --kept WORDS  what the message on a failure says before the folder (default "logs kept in")
#   --stderr      the messages of `fail` and of the way out go to standard error, not output
scaffold() {
  local name=$1
  shift
  scaffold_kept="logs kept in"
  scaffold_fd=1
  while [ $# -gt 0 ]; do
    case $1 in
      --kept)
        scaffold_kept=$2
        shift
        ;;
      --stderr) scaffold_fd=2 ;;
      *)
        echo "$me: scaffold: unknown option $1" >&2
        exit 2
        ;;
    esac
    shift
  done
  failed=0
  failures=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-$name.XXXXXX") || exit 1
  trap scaffold_exit EXIT
  trap 'failed=1; exit 1' INT TERM HUP
}

# On the way out, the processes whose PIDs the variables named hold (each a PID, empty, or an
# array of PIDs) are ended, in this order, before any server is stopped: see end_pids.
end_on_exit() {
  scaffold_pid_vars+=("$@")
}

# On the way out, after the processes of end_on_exit, the function named is called: the last
# added first, so that servers stop in the reverse of their start (Weston, a client of the X
# server it was started in, before that X server). A function already added is not added again.
stop_on_exit() {
  local s
  for s in "${scaffold_stops[@]}"; do [ "$s" = "$1" ] && return 0; done
  scaffold_stops+=("$1")
}

scaffold_exit() {
  # Only the script itself, never a subshell or a child about to become another program.
  [ "$BASHPID" = "$$" ] || return
  local i
  end_pids "${scaffold_pid_vars[@]}"
  for ((i = ${#scaffold_stops[@]} - 1; i >= 0; i--)); do "${scaffold_stops[i]}"; done
  if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "$me: $scaffold_kept $work" >&"$scaffold_fd"
  fi
}

# A check failed: says so, naming the case when the script sets `case_name`; the script will end
# with status 1 (see finish) and keep its work folder. Counts the failures in `failures`.
fail() {
  failed=1
  failures=$((${failures:-0} + 1))
  echo "FAIL${case_name:+ ($case_name)}: $*" >&"${scaffold_fd:-1}"
}

# Ends the run at once when something it needs did not come up: fails with $1, and shows what
# the processes named after it (NAME.out and NAME.err in $work) wrote.
give_up() {
  fail "$1"
  shift
  show_logs "$@"
  exit 1
}

# The end of a test: status 1 when a check failed; else "$me: passed" (and $1 after it) and 0.
# shellcheck disable=SC2120  # $1 is optional
finish() {
  [ "$failed" -eq 0 ] || exit 1
  echo "$me: passed${1:+ $1}"
  exit 0
}

# What leads a program to the caller's desktop: the X and Wayland displays, the runtime folder
# where Wayland's default socket (wayland-0) is found without WAYLAND_DISPLAY, and the video
# driver the caller chose. A test that runs the program with no display unsets them all, with
# no_desktop, or with `unset ${desktop_variables[*]}` in a script of its own (a tmux pane's).
desktop_variables=(DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR SDL_VIDEODRIVER)
no_desktop() {
  unset "${desktop_variables[@]}"
}

# Exits 77 (skipped) unless every tool named is installed.
need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$me: skipped, $tool is not installed"
      exit 77
    fi
  done
}

# Whether process $1 (a child of ours) is still running, not just waiting to be reaped.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null)
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# Whether process $1 has ended.
has_ended() {
  ! alive "$1"
}

# Runs the command ($3 on) every 0.1 s until it succeeds, for at most $1 s or until a process of
# $2 (PIDs, space-separated; empty for none) has ended; returns 0 once it has succeeded.
wait_until() {
  local limit=$1 watched=$2 p _
  shift 2
  for _ in $(seq $((limit * 10))); do
    "$@" && return 0
    for p in $watched; do alive "$p" || break 2; done
    sleep 0.1
  done
  "$@"
}

# Kills process $1 and its children (a program run under strace is the tracer's child).
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill -KILL "$child" 2>/dev/null; done
  kill -KILL "$1" 2>/dev/null
}

# Ends every process whose PID the variables named hold (each a PID, empty, or an array of
# PIDs): kills it and its children, reaps it, and empties the variable.
end_pids() {
  local name
  for name in "$@"; do scaffold_end_var "$name"; done
}

scaffold_end_var() {
  local declared pid
  declared=$(declare -p "$1" 2>/dev/null) || return 0
  local -n scaffold_var=$1
  for pid in "${scaffold_var[@]}"; do
    [ -n "$pid" ] || continue
    kill_tree "$pid"
    wait "$pid" 2>/dev/null
  done
  if [[ $declared =~ ^declare\ -[^\ ]*a ]]; then
    scaffold_var=()
  else
    # shellcheck disable=SC2178  # a scalar stays a scalar
    scaffold_var=
  fi
}

# What the processes named (NAME.out and NAME.err in $work) wrote, for a failure's report.
show_logs() {
  local name
  for name in "$@"; do
    echo "--- $name: standard output"
    cat "$work/$name.out" 2>/dev/null
    echo "--- $name: standard error"
    cat "$work/$name.err" 2>/dev/null
  done
  echo "---"
}
