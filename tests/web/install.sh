#!/usr/bin/env bash
# Sourced by the scripts that drive Chromium (tests/web/run.sh, bench/sections/web.py):
# checks for Node.js and Chromium, and installs playwright-core as tests/web/package-lock.json
# pins it, again whenever the lock is newer. Sets CHROMIUM. Returns 77 when there is no Node.js
# or no Chromium to run with, 1 when the rest cannot be set up.
web_test_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

web_test_setup() {
  if ! command -v node >/dev/null 2>&1; then
    echo "skipped: no node on PATH (Node.js 18 or later is needed)"
    return 77
  fi
  export CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
  if [ ! -x "$CHROMIUM" ]; then
    echo "skipped: no Chromium at $CHROMIUM (Debian: apt-get install chromium; or set CHROMIUM)"
    return 77
  fi
  local node_major
  node_major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$node_major" -lt 18 ]; then
    echo "Node.js $(node --version) is too old; playwright-core needs 18 or later" >&2
    return 1
  fi
  if [ ! -d "$web_test_dir/node_modules/playwright-core" ] ||
    [ "$web_test_dir/package-lock.json" -nt "$web_test_dir/node_modules" ]; then
    if ! command -v npm >/dev/null 2>&1; then
      echo "no npm on PATH to install playwright-core with" >&2
      return 1
    fi
    echo "npm ci in $web_test_dir"
    if ! (cd "$web_test_dir" && npm ci --no-audit --no-fund >/dev/null); then
      echo "npm ci failed" >&2
      return 1
    fi
    touch "$web_test_dir/node_modules"
  fi
}
