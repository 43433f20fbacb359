#!/usr/bin/env bash
# The newcomer's path, as a newcomer walks it: a fresh Debian 12 root made by mmdebstrap
# (--variant=important, the packages of a new installation, with git and sudo added, and the
# package lists an installation leaves), a user with sudo, the project's tree in that user's
# home as the source folder has it now (its uncommitted changes and new files too), an X server
# beside it. Then, in a real terminal, the user's login shell in the root, `cd vellmora`, and
# the lines of the README's first sh block typed there one by one, as written. `make run` must
# bring up the window: a whole session is played through it to its end, and make must end with
# status 0; every line must end with status 0, and `make test` with no test failed. Nothing may
# stop at a question: a line that has not ended in its time, or whose terminal has not changed
# for 5 minutes, fails the test, which shows the terminal as it is.
#
# It prints its figures as a table: for each step its time, the packages it installed, their
# download and their size installed; and the time from `make run` typed to the window.
#
# Usage: tests/newcomer/fresh_root.sh [SOURCE_DIR]    (as root: it makes a root and enters it)
#   VELLMORA_MIRROR, VELLMORA_SECURITY: the archive to use (packaging/debian_sources.sh)
# Exit status 0 passed, 1 failed, 77 skipped. The root and the logs are deleted when it passed,
# kept (and named) when it failed.
#
# The root differs from a booted machine only where a chroot must: the kernel's file systems
# (/proc, /sys, /dev with /dev/pts and /dev/shm) are the machine's own, mounted in a mount
# namespace of the terminal's own, so that nothing is left mounted on any way out; the X server
# runs outside and is reached through its abstract socket, as the network is shared. Nothing
# else is added: the whole suite runs there as it is. The user's sudo asks no password
# (NOPASSWD), as the test types none.
# shellcheck disable=SC2154  # work, failed, terminal_pid, ...: set by the files sourced
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(realpath "${1:-$here/../..}")
me=fresh_root.sh
title='Vellmora I'
user=newcomer
suite=bookworm
# shellcheck source=tests/support/xvfb.sh
source "$here/../support/xvfb.sh"
# shellcheck source=tests/newcomer/in_terminal.sh
source "$here/in_terminal.sh"
# shellcheck source=tests/newcomer/session.sh
source "$here/session.sh"
# shellcheck source=packaging/debian_sources.sh
source "$here/../../packaging/debian_sources.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "$me: skipped, it needs root: it makes a Debian root with mmdebstrap and enters it (chroot)"
  exit 77
fi
need mmdebstrap tmux Xvfb xdotool import unshare git dpkg-query
scaffold fresh-root --kept "the root and the logs are kept in"
root=$work/root
prompts=$root/var/tmp/newcomer-prompts
figures=()

# Seconds from $1 to $2 (EPOCHREALTIME values), to a tenth.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# The root's installed packages: how many, and their installed size in kB.
count_packages() {
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Status} ${Installed-Size}\n' |
    awk '$1 == "installed" { n++; kb += $2 } END { print n + 0, kb + 0 }'
}
# The root's installed packages as PACKAGE[:ARCH]=VERSION, one a line, sorted.
installed_list() {
  dpkg-query --admindir="$root/var/lib/dpkg" -W \
    -f='${db:Status-Status} ${binary:Package}=${Version}\n' |
    awk '$1 == "installed" { print $2 }' | sort
}
# The download, in MB, of the packages installed since list $1 was taken: their size in the
# archive's index, as apt's "Need to get" counts it (`apt` keeps no copy to measure).
download_mb() {
  local new
  mapfile -t new < <(installed_list | comm -13 "$1" -)
  [ ${#new[@]} -gt 0 ] || {
    echo 0.0
    return
  }
  chroot "$root" apt-cache show --no-all-versions "${new[@]}" 2>/dev/null |
    awk '/^Package:/ { seen = ($2 in got); got[$2] = 1 } /^Size:/ && !seen { b += $2 }
      END { printf "%.1f", b / 1e6 }'
}

# Every process running in the root (its root directory is ours), ended by PID; named first.
# shellcheck disable=SC2317  # called on the way out
end_root_processes() {
  local root_id p pids=()
  root_id=$(stat -c %d:%i "$root" 2>/dev/null) || return 0
  for p in /proc/[0-9]*; do
    [ "$(stat -L -c %d:%i "$p/root" 2>/dev/null)" = "$root_id" ] && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  echo "$me: still running in the root, ended:" \
    "$(ps -o pid=,comm= -p "$(IFS=,; echo "${pids[*]}")" | tr -s ' \n' ' ')"
  kill -KILL "${pids[@]}" 2>/dev/null
}

# The figures so far, as a table for bench/RESULTS.md.
print_figures() {
  echo
  echo "| step | seconds | packages installed | download (MB) | installed (MB) |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${figures[@]}"
  echo
  if [ -n "${window_seconds:-}" ]; then
    echo "From \`make run\` typed to the window: $window_seconds s"
  else
    echo "No window came up."
  fi
  echo
}

# A step failed: what the terminal shows, what runs on it, the figures so far; then the end.
stop_here() {
  local tty
  echo "--- the terminal shows"
  terminal_screen
  tty=$(tmux_ display-message -p -t "$terminal_session" '#{pane_tty}' 2>/dev/null)
  if [ -n "$tty" ]; then
    echo "--- the processes on it (one reading it waits in n_tty_read or wait_woken)"
    ps -o pid=,stat=,wchan:16=,args= -t "${tty#/dev/}" | cut -c 1-200
  fi
  echo "---"
  print_figures
  exit 1
}

# --- The root: a new installation's packages, with git and sudo, and its package lists.
find_debian_sources "$suite" || give_up "no Debian archive to make the root from"
includes=git,sudo
for p in "${debian_includes[@]}"; do includes+=,$p; done
echo "$me: making a Debian $suite root (mmdebstrap --variant=important, with $includes)"
made=$EPOCHREALTIME
mmdebstrap --variant=important --include="$includes" --skip=cleanup/apt/lists \
  "$suite" "$root" "${debian_sources[@]}" >"$work/mmdebstrap.out" 2>"$work/mmdebstrap.err" ||
  give_up "mmdebstrap could not make the root" mmdebstrap
root_seconds=$(seconds_between "$made" "$EPOCHREALTIME")
read -r root_packages root_kb < <(count_packages)
chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$user" ||
  give_up "cannot add the user $user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
figures+=("| the root made by mmdebstrap | $root_seconds | $root_packages in all | |\
 $((root_kb / 1024)) in all |")

# --- The tree: a clone of the source folder's commit, then its work tree over it as it is.
tree=$root/home/$user/vellmora
git -c advice.detachedHead=false clone --quiet --no-hardlinks "$source_dir" "$tree" ||
  give_up "cannot clone $source_dir"
(
  cd "$source_dir" || exit 1
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
    tar --null --files-from=- -cf - | tar -C "$tree" -xf - || exit 1
  git ls-files -z --deleted | (cd "$tree" && xargs -0r rm -f --)
) || give_up "cannot copy the work tree of $source_dir"
chroot "$root" chown -R "$user:$user" "/home/$user/vellmora"
echo "$me: the tree of $source_dir in /home/$user/vellmora ($(git -C "$source_dir" status \
  --porcelain | wc -l) files changed or new against its commit)"

# --- The X server, and the terminal with the user's login shell in the root.
start_x
stop_on_exit end_root_processes
# The shell writes its PID, the status of the line that ended and the time at every prompt, as
# a desktop's terminal learns of a command's end (VTE's PROMPT_COMMAND). A shell started by a
# test writes lines too, with its own PID.
# shellcheck disable=SC2016  # expanded by the user's shell
export PROMPT_COMMAND='printf "%s %s %s\n" "$$" "$?" "$EPOCHREALTIME" >>/var/tmp/newcomer-prompts'
# shellcheck disable=SC2016  # expanded in the mount namespace
enter='mount -t proc proc "$1/proc" && mount --rbind /sys "$1/sys" && mount --rbind /dev "$1/dev" &&
  exec chroot "$1" runuser --login --whitelist-environment=DISPLAY,PROMPT_COMMAND "$2"'
terminal_open unshare --mount --propagation private -- bash -c "$enter" enter "$root" "$user" ||
  give_up "cannot start tmux"
unset PROMPT_COMMAND

shell_pid=
prompts_seen=0
# Waits until the shell shows its next prompt; sets step_status and step_end (its time). Returns
# 1, having failed, when the step started at $step_start ($SECONDS) has run past $step_limit s,
# or the terminal has not changed for 300 s: something waits for an answer.
await_prompt() {
  local line
  while :; do
    line=$(grep "^$shell_pid " "$prompts" 2>/dev/null | sed -n "$((prompts_seen + 1))p")
    if [ -n "$line" ]; then
      ((++prompts_seen))
      read -r _ step_status step_end <<<"$line"
      return 0
    fi
    step_stuck && return 1
    sleep 0.2
  done
}
screen_seen=
screen_since=$SECONDS
step_stuck() {
  local screen
  if [ -s "$work/status" ]; then
    fail "$step: the shell ended (status $(<"$work/status"))"
    return 0
  fi
  if ((SECONDS - step_start > step_limit)); then
    fail "$step: not ended within $step_limit s"
    return 0
  fi
  screen=$(terminal_screen | md5sum)
  if [ "$screen" != "$screen_seen" ]; then
    screen_seen=$screen
    screen_since=$SECONDS
  elif ((SECONDS - screen_since >= 300)); then
    fail "$step: the terminal has not changed for 300 s (a question?)"
    return 0
  fi
  return 1
}

step="the login shell"
step_start=$SECONDS
step_limit=60
await_prompt_of_login() {
  until [ -s "$prompts" ]; do
    step_stuck && return 1
    sleep 0.2
  done
  read -r shell_pid _ <"$prompts"
  prompts_seen=1
}
await_prompt_of_login || stop_here

# Types line $1 and waits for its end, up to $2 s; adds its figures (what it installed) to the
# table, also when it did not end. Returns 1, having failed, when it did not end with status 0.
type_line() {
  local packages_before kb_before typed packages kb ended=0 took label
  step=\`$1\`
  step_limit=$2
  step_start=$SECONDS
  read -r packages_before kb_before < <(count_packages)
  installed_list >"$work/installed.before"
  echo "$me: typed $step"
  typed=$EPOCHREALTIME
  terminal_type "$1"
  if [[ $1 =~ ^make\ run($|[[:space:]]) ]]; then
    play_make_run "$typed"
    case $? in
      0) await_prompt && ended=1 ;;
      2) ended=2 ;;
    esac
  else
    await_prompt && ended=1
  fi
  read -r packages kb < <(count_packages)
  if [ "$ended" -ne 0 ]; then
    took=$(seconds_between "$typed" "$step_end")
  else
    took="$(seconds_between "$typed" "$EPOCHREALTIME") (did not end)"
  fi
  # The line without its comment, in the table.
  label=${1%%#*}
  label=${label%"${label##*[! ]}"}
  figures+=("| \`$label\` | $took | $((packages - packages_before)) |\
 $(download_mb "$work/installed.before") | $(((kb - kb_before) / 1024)) |")
  [ "$ended" -eq 1 ] || return 1
  echo "$me: $step ended with status $step_status after $took s"
  if [ "$step_status" -ne 0 ]; then
    fail "$step ended with status $step_status"
    return 1
  fi
}

# make run, typed at $1: its window, then a whole session through it; the About screen's
# countdown ends the program, and make must end within 15 s of X. Sets window_seconds. Returns
# 1 when a step did not come, 2 when make ended without a window; having failed.
play_make_run() {
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    if [ "$(grep -c "^$shell_pid " "$prompts")" -gt "$prompts_seen" ]; then
      await_prompt
      fail "$step ended with status $step_status before any window came up"
      return 2
    fi
    step_stuck && return 1
    sleep 0.1
  done
  window_seconds=$(seconds_between "$1" "$EPOCHREALTIME")
  echo "$me: the window after $window_seconds s"
  if ! await_window "$terminal_pid" 10; then
    fail "$step: no window named \"$title\" stayed"
    return 1
  fi
  if ! play_session; then
    fail "$step: $session_failure"
    return 1
  fi
  step_limit=$((SECONDS - step_start + 15))
}

type_line "cd vellmora" 10 || stop_here
mapfile -t lines < <(awk '/^```sh$/ { inside = 1; next } inside && /^```/ { exit } inside' \
  "$tree/README.md")
[ ${#lines[@]} -gt 0 ] || give_up "README.md has no sh block"
for line in "${lines[@]}"; do
  case $line in
    make\ run*) limit=1800 ;;
    make\ test*) limit=3600 ;;
    *) limit=900 ;;
  esac
  type_line "$line" "$limit" || stop_here
  if [[ $line =~ ^make\ test($|[[:space:]]) ]]; then
    summary=$(terminal_log | grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of' |
      tail -n 1)
    echo "$me: make test: ${summary:-no summary from ctest}"
    # The tests skipped, if any: a test that cannot run here says why in its own output.
    terminal_log | sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' |
      sed -n 's/^[[:space:]]\+/  skipped: /p'
    [[ $summary =~ \ 0\ tests\ failed ]] || fail "make test: ${summary:-no summary from ctest}"
  fi
done

step="exit"
step_start=$SECONDS
step_limit=30
terminal_type exit
until [ -s "$work/status" ]; do
  ((SECONDS - step_start < step_limit)) || { fail "the login shell did not end"; break; }
  sleep 0.2
done

[ -n "${window_seconds:-}" ] || fail "no line of the README's sh block is make run"
[ "$failed" -eq 0 ] || stop_here
print_figures
finish "in $SECONDS s"
