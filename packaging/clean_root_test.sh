#!/usr/bin/env bash
# The package on a fresh, minimal Debian 12: a root made by mmdebstrap from Debian's own packages
# (the Essential ones and apt, nothing more), the package installed there by
# `apt-get install ./PACKAGE.deb`, which must fetch every dependency itself; the program run by
# an ordinary user as the menu entry starts it, from a folder of its own; then the package
# removed, which must leave nothing behind (clean_root_inside.sh, run inside the root).
#
# Usage: clean_root_test.sh DEB
#   The root is made from Debian's archive as this machine's apt sources name it;
#   VELLMORA_MIRROR and VELLMORA_SECURITY name others (debian_sources.sh).
# Exit status 0 passed, 1 failed, 77 skipped (not root, or mmdebstrap missing). The root is made in a scratch
# folder and deleted, or kept when the test failed.
set -u

deb=${1:?usage: clean_root_test.sh DEB}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=packaging/debian_sources.sh
source "$here/debian_sources.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "clean_root_test: skipped, it needs root: mmdebstrap makes the root, and apt installs into" \
    "it, as root (sudo make test-install)"
  exit 77
fi
if ! command -v mmdebstrap >/dev/null 2>&1; then
  echo "clean_root_test: skipped, mmdebstrap is not installed (scripts/install-deps installs it)"
  exit 77
fi
if [ ! -f "$deb" ]; then
  echo "clean_root_test: no package $deb (make package builds it)" >&2
  exit 1
fi

find_debian_sources bookworm || exit 1
include=()
[ ${#debian_includes[@]} -eq 0 ] || include=("--include=$(IFS=,; echo "${debian_includes[*]}")")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-clean-root.XXXXXX")
failed=1
cleanup() {
  if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "clean_root_test: the root and the log are kept in $work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

cp "$deb" "$work/$(basename "$deb")"
start=$SECONDS
# The hooks run with the root's /proc, /sys and /dev mounted, and mmdebstrap fails when one
# fails. The root's apt sources are the archives it was made from, as on a new machine.
mmdebstrap --variant=apt --verbose "${include[@]}" \
  --customize-hook="copy-in '$work/$(basename "$deb")' '$here/clean_root_inside.sh' /tmp" \
  --customize-hook="chroot \"\$1\" bash /tmp/clean_root_inside.sh /tmp/$(basename "$deb")" \
  bookworm "$work/root" "${debian_sources[@]}" >"$work/log" 2>&1
status=$?
# What the root's own steps printed, without mmdebstrap's and apt's chatter.
sed -n 's/^clean_root: //p' "$work/log"
if [ "$status" -ne 0 ]; then
  echo "FAIL: mmdebstrap or a step in the root failed (status $status); the end of its log:"
  tail -n 40 "$work/log"
  exit 1
fi
failed=0
echo "clean_root_test: passed in $((SECONDS - start)) s"
