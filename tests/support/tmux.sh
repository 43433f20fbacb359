# Sourced by the tests that run the real program in a real terminal (tests/terminal,
# tests/exits/failure_signals.sh): a tmux server of the script's own, on a socket in its work
# folder, with the program's failure screen in its panes. It brings scaffold.sh with it.
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/scaffold.sh"

# Our tmux server: tmux_ ARGS...
tmux_() { tmux -S "$work/socket" -f "$work/tmux.conf" "$@"; }

# Readies a tmux server of our own in $work (it starts with the first pane), with no status line
# and not inside any tmux of the caller's; it ends, with its panes, on the way out (scaffold.sh).
use_tmux() {
  echo "set -g status off" >"$work/tmux.conf"
  unset TMUX
  stop_on_exit stop_tmux
}

stop_tmux() {
  tmux_ kill-server >/dev/null 2>&1
}

# Opens session $1, a pane of $3 x $4 cells (80x25 by default) running the bash script $2, and
# sets pane_tty to the pane's terminal; fails when tmux does not start.
open_pane() {
  local name=$1 script=$2 width=${3:-80} height=${4:-25}
  if ! tmux_ new-session -d -s "$name" -x "$width" -y "$height" "bash $(printf %q "$script")"; then
    fail "cannot start tmux"
    return 1
  fi
  pane_tty=$(tmux_ display-message -p -t "$name" "#{pane_tty}")
}

# Retries a command every 20 ms, up to 250 times (5 s and what the tries themselves take).
eventually() {
  local tries=250
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.02
  done
}

# Whether the pane of session $case_name shows the failure screen's prompt.
pane_shows_prompt() { tmux_ capture-pane -p -t "$case_name" 2>/dev/null | grep -q "Press any key to halt:"; }
# Whether the terminal $pane_tty has left line mode, as for reading a single key.
pane_is_raw() { stty -F "$pane_tty" -a 2>/dev/null | grep -q -- "-icanon"; }
