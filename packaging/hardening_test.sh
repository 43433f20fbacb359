#!/usr/bin/env bash
# hardening-check on every binary of the package: position-independent, stack protector,
# fortified functions, read-only relocations and immediate binding, as Debian 12 builds its
# packages with hardening=+all. Not control-flow protection (--nocfprotection): Debian 12 builds
# nothing with -fcf-protection, and its C start-up files (crt1.o, crti.o, crtn.o) carry no
# IBT or SHSTK mark, so the linker can mark no program there, not even an empty one.
#
# Usage: hardening_test.sh DEB_DIR PACKAGE_NAME VERSION   (DEB_DIR as build_package.sh made it)
# Exit status 0 passed, 1 failed, 77 skipped (hardening-check, from devscripts, is not installed).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
me=hardening_test
. "$here/deb_test_lib.sh"

need hardening-check dpkg-deb file
take_package "$@"

root=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-hardening.XXXXXX")
trap 'rm -rf "$root"' EXIT
unpack_package "$root"
failed=0 checked=0
while IFS= read -r -d '' binary; do
  file -b "$binary" | grep -q '^ELF' || continue
  ((++checked))
  # The report names the file by its place in the package.
  report=$(cd "$root" && hardening-check --nocfprotection "${binary#"$root"/}")
  status=$?
  echo "$report"
  [ "$status" -eq 0 ] || {
    echo "FAIL: hardening-check rejects /${binary#"$root"/}"
    failed=1
  }
done < <(find "$root" -type f -perm -u+x -print0 | sort -z)
[ "$checked" -gt 0 ] || {
  echo "FAIL: no binary in $deb"
  exit 1
}
[ "$failed" -eq 0 ] && echo "hardening_test: passed, $checked binaries"
exit "$failed"
