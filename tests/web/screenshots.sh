#!/usr/bin/env bash
# The README's phone pictures of the page (screenshots.mjs): screenshots.sh SITE_DIR OUT_DIR.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -ne 2 ] || [ ! -f "$1/index.html" ]; then
  echo "usage: $0 SITE_DIR OUT_DIR" >&2
  exit 2
fi
# shellcheck source=tests/web/install.sh
. "$here/install.sh"
web_test_setup
setup=$?
[ "$setup" -eq 0 ] || exit "$setup"
node "$here/screenshots.mjs" "$1" "$2"
