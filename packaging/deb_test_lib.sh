# shellcheck shell=bash
# Sourced by the package's tests, after they set `me`: finds the package that build_package.sh
# built; `need TOOL...` (the tests' own, which skips with status 77) comes with it.

# shellcheck source=tests/support/scaffold.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/scaffold.sh"

# find_deb TEST DIR NAME VERSION: sets `deb` to DIR/NAME_VERSION_*.deb, or skips TEST when the
# package could not be built here (the package_build test says why).
find_deb() {
  local test=$1 dir=$2 name=$3 version=$4
  deb=$(find "$dir" -maxdepth 1 -name "${name}_${version}_*.deb" 2>/dev/null | head -n 1)
  if [ -z "$deb" ]; then
    echo "$test: skipped, no ${name}_${version}_*.deb in $dir (see the package_build test)"
    exit 77
  fi
}
