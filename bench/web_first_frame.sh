#!/usr/bin/env bash
# The web page's first frame against a blank page with one canvas (bench/web_first_frame.mjs):
#   bench/web_first_frame.sh SITE_DIR [RUNS]      (make bench-web builds the page first)
# Prints a Markdown section for bench/RESULTS.md, whether the target is met in its last column.
# Exit status 0 measured, 1 failed, 2 usage, 77 skipped (no Node.js or no Chromium).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
site=${1:-}
if [ -z "$site" ] || [ ! -f "$site/index.html" ]; then
  echo "usage: $0 SITE_DIR [RUNS] (a folder with index.html)" >&2
  exit 2
fi
# shellcheck source=tests/web/install.sh
. "$here/../tests/web/install.sh"
web_test_setup >&2
setup=$?
[ "$setup" -eq 0 ] || exit "$setup"
node "$here/web_first_frame.mjs" "$site" "${2:-15}"
