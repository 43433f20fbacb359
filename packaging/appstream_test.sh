#!/usr/bin/env bash
# The package's AppStream metadata, as software centres read it: the metainfo file validated
# alone (appstreamcli validate, pedantic, without the network), then with the desktop entry and
# the icons it names in the unpacked package (validate-tree); and its newest release is this
# version.
#
# Usage: appstream_test.sh DEB_DIR PACKAGE_NAME VERSION   (DEB_DIR as build_package.sh made it)
# Exit status 0 passed, 1 failed, 77 skipped (appstreamcli is not installed).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
me=appstream_test
. "$here/deb_test_lib.sh"

need appstreamcli dpkg-deb
take_package "$@"

root=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-appstream.XXXXXX")
trap 'rm -rf "$root"' EXIT
unpack_package "$root"
failed=0
metainfo=$(find "$root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
if [ -z "$metainfo" ]; then
  echo "FAIL: no /usr/share/metainfo/*.metainfo.xml in the package"
  exit 1
fi
echo "appstreamcli $(appstreamcli --version | sed 's/.*: //'):"
echo "\$ appstreamcli validate --no-net --pedantic /usr/share/metainfo/$(basename "$metainfo")"
appstreamcli validate --no-net --pedantic --no-color "$metainfo" || {
  echo "FAIL: the metainfo file does not validate"
  failed=1
}
echo "\$ appstreamcli validate-tree --no-net --pedantic (the unpacked package)"
appstreamcli validate-tree --no-net --pedantic --no-color "$root" || {
  echo "FAIL: the package's tree does not validate"
  failed=1
}
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || {
  echo "FAIL: the newest release in the metainfo is '$newest', not $version"
  failed=1
}
[ "$failed" -eq 0 ] && echo "appstream_test: passed"
exit "$failed"
