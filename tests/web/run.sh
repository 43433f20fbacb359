#!/usr/bin/env bash
# The browser build's end-to-end test: run.sh SITE_DIR [PART...] (the folder with index.html,
# vellmora.js and vellmora.wasm; the parts of e2e.mjs, default all). Exit 0 when every check
# passed, 1 when one failed or the test could not be set up, 77 (skipped) when there is no
# Node.js or no Chromium to run it with.
#   CHROMIUM=/path/to/chromium   another browser than Debian's /usr/bin/chromium
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
site=${1:-}
if [ -z "$site" ] || [ ! -f "$site/index.html" ]; then
  echo "usage: $0 SITE_DIR [PART...] (a folder with index.html)${site:+; $site has none}" >&2
  exit 1
fi
shift

# shellcheck source=tests/web/install.sh
. "$here/install.sh"
web_test_setup
setup=$?
if [ "$setup" -ne 0 ]; then
  [ "$setup" -eq 77 ] || echo "web test: could not be set up" >&2
  exit "$setup"
fi

node "$here/e2e.mjs" "$site" "$@"
status=$?
[ "$status" -eq 0 ] || exit 1
