#!/usr/bin/env bash
# lintian on the package, pedantic and with every tag shown (informational, experimental):
# nothing may be left but the tags overridden in the package's lintian overrides, each with its
# reason. An override that no longer matches is itself a tag, so it fails too.
#
# Usage: lintian_test.sh DEB_DIR PACKAGE_NAME VERSION   (DEB_DIR as build_package.sh made it)
# Exit status 0 passed, 1 failed, 77 skipped (lintian is not installed).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
me=lintian_test
. "$here/deb_test_lib.sh"

need lintian
take_package "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-lintian.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$scratch/out
# Every tag it shows counts; its status tells only whether lintian itself ran (1: it failed).
# In the C locale, which every system has: perl warns of a LANG whose locale is not installed.
# Its cache files go in the scratch folder, not in /tmp.
LC_ALL=C.UTF-8 TMPDIR=$scratch \
  lintian --pedantic --display-info --display-experimental --show-overrides "$deb" >"$out" 2>&1
status=$?
# Running as root draws a warning from lintian itself, which is not about the package. O: is
# an overridden tag, the N: lines before it the override's comment.
tags=$(grep -v -e '^running with root privileges' -e '^O: ' -e '^N: ' "$out")
echo "lintian $(lintian --print-version) on $(basename "$deb"), the overridden tags with their reasons:"
grep -e '^O: ' -e '^N: ' "$out" || echo "(none)"
if [ "$status" -eq 1 ] || [ -n "$tags" ]; then
  echo "FAIL: lintian (status $status) reports:"
  echo "$tags"
  exit 1
fi
echo "lintian_test: passed, no tag but the overridden ones"
