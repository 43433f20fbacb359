# Sourced first by the bash tests (the package's, the layering's, the headless PC's batches): a
# work folder of the script's own, `fail`, and the way out. On every way out of the script its
# work folder is removed when it passed, or kept and named when it failed. The tests that start
# servers and drive the real program are Python, on tests/harness; a script here starts none.
#
# The sourcing script sets `me` (its name, for messages), checks its tools with `need`, then
# calls `scaffold NAME` and says what it tests:
#
#   me=roots.sh
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/scaffold.sh"
#   need cmake
#   scaffold layering-roots
#   ...
#   [ "$status" -eq 0 ] || fail "configure: exit status $status, not 0"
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
# status). A test that wants a terminal gives the program one of its own
# (tests/harness/tmux.py). Only the script run itself, not an interactive shell that sources this.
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

scaffold_exit() {
  # Only the script itself, never a subshell or a child about to become another program.
  [ "$BASHPID" = "$$" ] || return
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
# driver the caller chose. A test that runs the program with no display unsets them all.
no_desktop() {
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR SDL_VIDEODRIVER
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
