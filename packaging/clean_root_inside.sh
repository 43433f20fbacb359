#!/usr/bin/env bash
# Run by clean_root_test.sh as root inside the fresh Debian root: installs the package as a new
# user would, runs the program as an ordinary user, removes the package and looks for anything
# left. Every line it means for the test's output starts with "clean_root: ".
#
# Usage: clean_root_inside.sh DEB
set -u
deb=${1:?usage: clean_root_inside.sh DEB}
export DEBIAN_FRONTEND=noninteractive
failed=0
say() { echo "clean_root: $*"; }
fail() {
  say "FAIL: $*"
  failed=1
}

# Every file of the root but the kernel's, the scratch folders and apt's and dpkg's own records.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune \
    -o -print | sort
}
snapshot >/tmp/before

# Only what the package depends on, not what it recommends: the program must run with that.
say "\$ apt-get install --no-install-recommends ./$(basename "$deb")"
if ! apt-get install -y --no-install-recommends "$deb" >/tmp/install.log 2>&1; then
  cat /tmp/install.log
  fail "apt-get could not install the package"
  exit 1
fi
say "$(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' /tmp/install.log)"
dpkg-query -W -f='${Package} ${Version}\n' vellmora | sed 's/^/clean_root: installed /'
dpkg -L vellmora | sort >/tmp/files

# As an ordinary user (nobody, the one user every Debian root has) with the PATH of Debian's
# user sessions, started the way the menu entry starts it, from a folder of the user's own.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/vellmora.desktop)
say "the menu entry's command: $exec_line"
mkdir -p /tmp/player/elsewhere
chown -R nobody:nogroup /tmp/player
as_player() {
  (cd /tmp/player/elsewhere &&
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME=/tmp/player \
      PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games LANG=C.UTF-8 "$@")
}
version=$(as_player "$exec_line" --version </dev/null 2>&1 | head -n 1)
say "$exec_line --version: $version"
[ "$version" = "Vellmora I $(dpkg-query -W -f='${Version}' vellmora)" ] ||
  fail "--version said '$version'"
# No display at all: the failure screen, then one line saying why, and status 1.
as_player timeout 20 "$exec_line" </dev/null >/tmp/run.out 2>/tmp/run.err
status=$?
say "$exec_line with no display: status $status"
grep -q "Graphics hardware not detected" /tmp/run.err || fail "no failure screen on standard error"
say "its last line: $(tail -n 1 /tmp/run.err)"
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$(tail -n 1 /tmp/run.err)" = "vellmora: no display: DISPLAY is not set (no X11 or Wayland session)" ] ||
  fail "standard error does not end on the line that says why"
[ -z "$(ls -A /tmp/player/elsewhere)" ] || fail "the program left files in its folder"
sim=$(as_player vellmora-sim --version </dev/null 2>&1 | head -n 1)
say "vellmora-sim --version: $sim"
[ -n "$sim" ] || fail "vellmora-sim --version said nothing"
if [ "$failed" -ne 0 ]; then
  echo "--- standard output"
  cat /tmp/run.out
  echo "--- standard error"
  cat /tmp/run.err
fi

# Removed, none of its files is left; removed with what apt brought for it, the root is as it was.
say "\$ apt-get remove vellmora"
apt-get remove -y vellmora >/tmp/remove.log 2>&1 || {
  cat /tmp/remove.log
  fail "apt-get could not remove the package"
}
while read -r path; do
  [ -d "$path" ] && continue # folders it shared with others, as /usr/games
  [ -e "$path" ] && fail "apt-get remove left $path"
done </tmp/files
say "\$ apt-get autoremove --purge"
apt-get autoremove -y --purge >/tmp/autoremove.log 2>&1 || {
  cat /tmp/autoremove.log
  fail "apt-get could not remove what it installed with the package"
}
snapshot >/tmp/after
comm -13 /tmp/before /tmp/after >/tmp/left
if [ -s /tmp/left ]; then
  fail "files left behind: $(tr '\n' ' ' </tmp/left)"
else
  say "nothing left behind"
fi
exit "$failed"
