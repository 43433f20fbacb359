# shellcheck shell=bash
# Sourced by the package's tests: finds the package that build_package.sh built, and skips the
# test (status 77) when a tool it needs is missing.

# need TEST TOOL...: skips TEST with a message naming the first tool missing.
need() {
  local test=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$test: skipped, $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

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
