#!/usr/bin/env bash
# The layering checker (check.sh) on a tiny made-up source tree: the clean tree passes, and
# each include the include roots cannot stop, added alone, fails it with its file and line named.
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
  put pc/graphics/graphics.h '#pragma once'
  put pc/machine.h '#pragma once'
  put pc/host/host.h '#pragma once' '#include <cstdint>'
  put pc/host/sdl/sdl_host.h '#pragma once' '#include "pc/host/host.h"' '#include "pc/machine.h"'
  put trick/list.h '#pragma once'
  # Its own header by its plain name, a system header, and a ".." only in a comment.
  put trick/list.cpp '#include "list.h"' '#include <cstdio>' '#include "pc/graphics/graphics.h"' \
    '// #include "../pc/machine.h"'
  put app/main.h '#pragma once'
  # Where program and host meet: its names are found next to it, as from the root.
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
  'app/sneak.cpp|#include "../pc/machine.h"|the program reaches past its root by ..'
  'trick/bad.h|#  include "pc/graphics/../../pc/machine.h"|a name from the root walks out of it by ..'
  'pc/host/virtual/bad.cpp|# include <../../../trick/list.h>|a host reaches the program by .. in <>'
  'pc/bad.cpp|#include "host/sdl/sdl_host.h"|the core reaches a host from its own folder'
  'pc/host/bad.h|#include "sdl/sdl_host.h"|a host interface reaches a host from its own folder'
  'about/bad.cpp|#include "/usr/include/stdio.h"|a name from /'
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
