#!/usr/bin/env bash
# Runs a command in a real terminal, as a person's shell runs it: a pseudo-terminal of a tmux
# server of our own (a socket in our work folder), the command's standard input, output and
# error all that terminal, as the user who called us. Ends with the command's status. Everything
# the terminal showed is kept in a log and printed at the end. Past the time limit the command
# is ended and we fail, showing what the terminal shows then (a command waiting for a key
# waits there forever). The tmux server and what runs in it end on every way out.
#
# Usage: tests/newcomer/in_terminal.sh [--limit SECONDS] COMMAND [ARG...]
#   --limit  the time limit, 3600 s by default
# Exit status: the command's; 1 when it did not end in time (or the terminal did not start).
#
# Sourced, it gives its functions to a script that types into the terminal itself
# (fresh_root.sh): terminal_open, terminal_type, terminal_screen.
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=tests/support/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"

terminal_session=terminal

# Opens the terminal, 120 x 40 cells, running COMMAND [ARG...] (not through a shell), its output
# going to $work/terminal.log as well; sets terminal_pid to the pane's process. The command
# starts only once the log is being written. On its end, its status goes to $work/status, and a
# last line to the terminal says it.
terminal_open() {
  use_tmux
  rm -f "$work/go" "$work/status"
  # shellcheck disable=SC2016  # expanded by the pane's bash
  tmux_ new-session -d -s "$terminal_session" -x 120 -y 40 -- bash -c '
    work=$1
    shift
    until [ -e "$work/go" ]; do sleep 0.05; done
    env -u TMUX -u TMUX_PANE "$@"
    status=$?
    echo "$status" >"$work/status"
    printf "\n[in_terminal: exit status %s]\n" "$status"' in_terminal "$work" "$@" ||
    return 1
  tmux_ pipe-pane -t "$terminal_session" -o "cat >>$(printf %q "$work/terminal.log")" || return 1
  terminal_pid=$(tmux_ display-message -p -t "$terminal_session" '#{pane_pid}')
  touch "$work/go"
}

# Types the line $1 into the terminal, then Enter, as a person would.
terminal_type() {
  tmux_ send-keys -t "$terminal_session" -l -- "$1" && tmux_ send-keys -t "$terminal_session" Enter
}

# What the terminal shows now, lines wrapped at its edge joined, without the empty lines below
# the last one written.
terminal_screen() {
  tmux_ capture-pane -p -J -t "$terminal_session" 2>/dev/null |
    awk 'NF { for (; blank > 0; blank--) print ""; print; next } { blank++ }'
}

# The log: what the terminal was sent, as text: without the carriage returns of its line ends
# and the escape sequences for the terminal (colours, modes, titles).
terminal_log() {
  sed -E -e 's/\r$//' -e 's/\x1b\[[0-9;?]*[ -\/]*[@-~]//g' -e 's/\x1b\][^\x07]*(\x07|\x1b\\)//g' \
    -e 's/\x1b[()][0-9A-Za-z]//g' -e 's/\x1b[78DEMc=>]//g' "$work/terminal.log" 2>/dev/null
}

in_terminal_main() {
  local limit=3600 started status
  if [ "${1:-}" = --limit ]; then
    limit=$2
    shift 2
  fi
  if [ $# -eq 0 ] || ! [[ $limit =~ ^[0-9]+$ ]]; then
    echo "usage: in_terminal.sh [--limit SECONDS] COMMAND [ARG...]" >&2
    exit 2
  fi
  me=in_terminal.sh
  need tmux
  scaffold in-terminal --kept "the terminal's log is kept in"
  terminal_open "$@" || give_up "cannot start tmux"
  echo "$me: $* in a terminal of its own (at most $limit s)"
  started=$SECONDS
  until [ -s "$work/status" ]; do
    if ((SECONDS - started >= limit)); then
      terminal_log
      fail "$* did not end within $limit s; the terminal shows:"
      terminal_screen
      exit 1
    fi
    sleep 0.2
  done
  status=$(<"$work/status")
  # Its last line in the log too, so that the log is whole.
  wait_until 10 "" grep -q '^\[in_terminal: exit status' "$work/terminal.log"
  terminal_log
  echo "$me: $* ended with status $status after $((SECONDS - started)) s"
  [ "$status" -eq 0 ] || failed=1
  exit "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  in_terminal_main "$@"
fi
