#!/usr/bin/env bash
# Signals during the failure screen's wait for a key. Started with no display in a tmux pane,
# the program shows the failure screen and waits for a key with the terminal in raw mode; then
# SIGINT, SIGTERM or SIGHUP ends it as killed by that signal (status 128 + n), and the terminal
# is left as it was: the same modes (stty -g) and the terminal's own colour for what follows.
# Its terminal going away (the pane closed) ends it too; and with no terminal at all to wait
# on, it does not wait.
#
# Usage: failure_signals.sh PROGRAM
# Exit status 0 passed, 1 failed, 77 skipped (tmux missing).

set -u

program=$(realpath "${1:?usage: failure_signals.sh PROGRAM}")
me=failure_signals.sh
# shellcheck source=tests/support/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"
need tmux

scaffold exits-tty
marker="after the program"
use_tmux
stop_on_exit end_pane_programs
# Not inside the caller's tmux, and no display: the failure path. Not the caller's Wayland
# desktop either, which the program finds through XDG_RUNTIME_DIR alone (no_desktop). The panes
# have the environment of our tmux server, started from this one.
no_desktop

# The program, if a case left it running (the pane's shell wrote its PID), before our tmux
# server goes.
# shellcheck disable=SC2317  # called on the way out
end_pane_programs() {
  local pid
  for pid in "$work"/*/pid; do
    [ -s "$pid" ] && kill -KILL "$(cat "$pid")" 2>/dev/null
  done
}

# The foreground colour in force where the marker was printed: the SGR codes that `tmux
# capture-pane -e` wrote before it, taken in order. "default" when none is set.
colour_at_marker() {
  local screen=$1 before code colour=default
  before=${screen%%"$marker"*}
  [ "$before" != "$screen" ] || {
    echo "no marker"
    return
  }
  while read -r code; do
    code=${code#$'\e['}
    code=${code%m}
    local -a parts
    IFS=';' read -ra parts <<<"${code:-0}"
    local p
    for p in "${parts[@]}"; do
      p=$((10#${p:-0}))
      if ((p == 0 || p == 39)); then
        colour=default
      elif ((p >= 30 && p <= 37 || p >= 90 && p <= 97)); then
        colour=$p
      fi
    done
  done < <(grep -oE $'\e\\[[0-9;]*m' <<<"$before")
  echo "$colour"
}

run_case() {
  local sig=$1 want dir status colour
  case_name=SIG$sig
  want=$((128 + $(kill -l "$sig")))
  dir=$work/$sig
  mkdir -p "$dir"
  # The pane's shell starts the program in the foreground as a person's shell would, every
  # signal at its default; its PID is the one written before exec.
  cat >"$dir/pane.sh" <<EOF
cd $(printf %q "$dir") || exit
stty -g >modes.before
env --default-signal sh -c 'echo \$\$ >pid; exec "\$0"' $(printf %q "$program")
echo \$? >status.tmp
stty -g >modes.after
printf '%s' $(printf %q "$marker")
mv status.tmp status
exec sleep 600
EOF
  open_pane "$case_name" "$dir/pane.sh" || return
  if ! eventually pane_shows_prompt; then
    fail "no \"Press any key to halt:\" within 5 s"
    tmux_ capture-pane -p -t "$case_name" | cat -v
    return
  fi
  if ! eventually pane_is_raw; then
    fail "the terminal never left line mode to wait for the key"
    return
  fi

  local sent=$EPOCHREALTIME
  kill -s "$sig" "$(cat "$dir/pid")"
  if ! eventually test -f "$dir/status"; then
    fail "still running 5 s after SIG$sig"
    return
  fi
  local took
  took=$(awk -v a="$sent" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
  rm -f "$dir/pid"
  status=$(cat "$dir/status")
  [ "$status" = "$want" ] || fail "exit status $status, not $want (128 + SIG$sig)"
  cmp -s "$dir/modes.before" "$dir/modes.after" ||
    fail "terminal modes not restored: before $(cat "$dir/modes.before"), after $(cat "$dir/modes.after")"
  tmux_ capture-pane -p -e -t "$case_name" >"$dir/pane"
  colour=$(colour_at_marker "$(cat "$dir/pane")")
  if [ "$colour" != default ]; then
    fail "the colour after the program is $colour, not the terminal's own"
    cat -v "$dir/pane"
  fi
  printf 'failure screen  SIG%-5s status %3s  modes restored, colour %s; over within %s ms\n' \
    "$sig" "$status" "$colour" "$took"
  tmux_ kill-session -t "$case_name" >/dev/null 2>&1
}

# shellcheck disable=SC2317  # called by eventually
gone() { ! kill -0 "$1" 2>/dev/null; }

# The pane closed under the waiting program: its terminal hangs up, and the program must go
# rather than wait on a terminal that is no more.
hang_up_case() {
  case_name=hang-up
  local dir=$work/hang-up pid
  mkdir -p "$dir"
  cat >"$dir/pane.sh" <<EOF
cd $(printf %q "$dir") || exit
env --default-signal sh -c 'echo \$\$ >pid; exec "\$0"' $(printf %q "$program")
EOF
  open_pane "$case_name" "$dir/pane.sh" || return
  if ! eventually pane_shows_prompt || ! eventually pane_is_raw; then
    fail "the failure screen did not come to wait for a key"
    return
  fi
  pid=$(cat "$dir/pid")
  tmux_ kill-session -t "$case_name"
  # Not our child: watched until it is gone.
  if ! eventually gone "$pid"; then
    fail "still running 5 s after its terminal went away"
    return
  fi
  rm -f "$dir/pid"
  echo "failure screen  hang-up   gone with its terminal"
}

# No display and no terminal at all (a service, a cron job): the screen goes to the streams it
# has, no key can come, and the program ends at once with the failure's status.
no_terminal_case() {
  case_name=no-terminal
  local dir=$work/no-terminal status
  mkdir -p "$dir"
  timeout 5 setsid "$program" </dev/null >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -eq 124 ]; then
    fail "still waiting 5 s later, with no terminal to read a key from"
    return
  fi
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  grep -q "Press any key to halt:" "$dir/err" || fail "no failure screen on standard error"
  echo "failure screen  no tty    status $status at once"
}

for sig in INT TERM HUP; do run_case "$sig"; done
hang_up_case
no_terminal_case

finish
