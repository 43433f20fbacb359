#!/usr/bin/env bash
# The browser build's end-to-end test: run.sh SITE_DIR (the folder with index.html, vellmora.js
# and vellmora.wasm). Exit 0 when every check passed, 1 when one failed or the test could not be
# set up, 77 (skipped) when there is no Node.js or no Chromium to run it with.
#   CHROMIUM=/path/to/chromium   another browser than Debian's /usr/bin/chromium
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
site=${1:-}
if [ -z "$site" ] || [ ! -f "$site/index.html" ]; then
  echo "usage: $0 SITE_DIR (a folder with index.html)${site:+; $site has none}" >&2
  exit 1
fi

if ! command -v node >/dev/null 2>&1; then
  echo "web test skipped: no node on PATH (Node.js 18 or later is needed)"
  exit 77
fi
export CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$CHROMIUM" ]; then
  echo "web test skipped: no Chromium at $CHROMIUM (Debian: apt-get install chromium; or set CHROMIUM)"
  exit 77
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "web test: Node.js $(node --version) is too old; playwright-core needs 18 or later" >&2
  exit 1
fi

# playwright-core as the lock file pins it, installed again whenever the lock is newer.
if [ ! -d "$here/node_modules/playwright-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "web test: no npm on PATH to install playwright-core with" >&2
    exit 1
  fi
  echo "web test: npm ci in $here"
  if ! (cd "$here" && npm ci --no-audit --no-fund >/dev/null); then
    echo "web test: npm ci failed" >&2
    exit 1
  fi
  touch "$here/node_modules"
fi

node "$here/e2e.mjs" "$site"
status=$?
[ "$status" -eq 0 ] || exit 1
