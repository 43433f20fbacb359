#!/usr/bin/env bash
# The layering checker (check.sh) on a tiny made-up source tree: the clean tree passes, and
# each wrong include, added alone, fails it with its file and line named.
#
# Usage: check_test.sh CHECK
set -u

check=${1:?usage: check_test.sh CHECK}
work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-layering.XXXXXX")
trap 'rm -rf "$work"' EXIT

put() {  # put FILE LINE... writes the lines to FILE under the tree
  mkdir -p "$(dirname "$tree/$1")"
  local f=$1
  shift
  printf '%s\n' "$@" >"$tree/$f"
}

clean_tree() {
  rm -rf "$tree"
  put pc/graphics/graphics.h '#pragma once' '#include "pc/host/host.h"'
  put pc/machine.h '#pragma once'
  put pc/host/host.h '#pragma once' '#include <cstdint>'
  put pc/host/sdl/sdl_host.h '#pragma once' '#include "pc/host/host.h"' '#include "pc/graphics/graphics.h"'
  put trick/list.h '#pragma once'
  # Its own header by its short name, a system header, and a host only in a comment.
  put trick/list.cpp '#include "list.h"' '#include <cstdio>' '#include "pc/graphics/graphics.h"' \
    '// #include "pc/host/sdl/sdl_host.h"'
  put app/main.h '#pragma once'
  # Where program and host meet.
  put main.cpp '#include "app/main.h"' '#include "pc/host/sdl/sdl_host.h"'
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

tree=$work/src
clean_tree
if ! out=$(bash "$check" "$tree" 2>&1); then
  fail "the clean tree does not pass:"
  echo "$out"
fi

# where | the line added (as line 2, after a comment) | what it breaks
cases=(
  'trick/bad.cpp|#  include "pc/host/sdl/sdl_host.h"|the program includes a host header'
  'pc/graphics/bad.cpp|#include "pc/host/sdl/sdl_host.h"|the core includes a host'
  'pc/host/virtual/bad.cpp|# include "trick/list.h"|a host includes the program'
  'app/sneak.cpp|#include "../pc/machine.h"|the program reaches past the API by a relative path'
  'pc/host/bad.h|#include <app/main.h>|the host interface includes the program in <>'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line what <<<"$c"
  clean_tree
  put "$file" '// the one wrong include' "$line"
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    fail "$what: exit $rc, not 1"
    echo "$out"
  elif ! grep -qF "$tree/$file:2: $line" <<<"$out"; then
    fail "$what: $file:2 is not named"
    echo "$out"
  elif [ "$(grep -c "^$tree/" <<<"$out")" -ne 1 ]; then
    fail "$what: more than the one include reported"
    echo "$out"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all ${#cases[@]} faults caught, the clean tree passes"
