#!/usr/bin/env bash
# Builds the Debian package with CPack into OUT_DIR, afresh, for the package's tests.
#
# Usage: build_package.sh BUILD_DIR OUT_DIR
# Exit status 0 built, 1 failed, 77 skipped (Debian's packaging tools missing).
set -u

build=${1:?usage: build_package.sh BUILD_DIR OUT_DIR}
out=${2:?usage: build_package.sh BUILD_DIR OUT_DIR}

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "build_package: skipped, $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  echo "FAIL: cpack could not build the package"
  cat "$out/cpack.log"
  exit 1
fi
ls "$out"/*.deb
