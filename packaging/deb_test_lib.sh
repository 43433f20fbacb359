# shellcheck shell=bash
# Sourced by the package's tests, after they set `me`: finds the package that build_package.sh
# built; `need TOOL...` (the tests' own, which skips with status 77) comes with it.

# shellcheck source=tests/support/scaffold.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/scaffold.sh"

# take_package "$@": the test's arguments, DEB_DIR PACKAGE_NAME VERSION (DEB_DIR as
# build_package.sh made it), into `dir`, `name` and `version`; sets `deb` to
# DIR/NAME_VERSION_*.deb, or skips the test when the package could not be built here (the
# package_build test says why).
take_package() {
  local usage="usage: $me.sh DEB_DIR PACKAGE_NAME VERSION"
  dir=${1:?$usage}
  name=${2:?$usage}
  version=${3:?$usage}
  deb=$(find "$dir" -maxdepth 1 -name "${name}_${version}_*.deb" 2>/dev/null | head -n 1)
  if [ -z "$deb" ]; then
    echo "$me: skipped, no ${name}_${version}_*.deb in $dir (see the package_build test)"
    exit 77
  fi
}

# unpack_package ROOT: the package's files under ROOT, or the test fails at once.
unpack_package() {
  dpkg-deb -x "$deb" "$1" || {
    echo "FAIL: dpkg-deb -x cannot unpack $deb"
    exit 1
  }
}
