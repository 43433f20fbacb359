#!/usr/bin/env bash
# The include roots the build gives each part (the root CMakeLists.txt) let it find what it may
# include and nothing else: the compiler is asked, with each part's own include folders,
# whether a header of ours can be found (__has_include), for a table of headers.
#
# Usage: roots.sh CXX PART=FOLDER[:FOLDER...]...
#   PART is program, core or host; the folders are the include folders of that part's library.
# shellcheck disable=SC2034,SC2154  # me and case_name for the scaffold, work from it
me=roots.sh
# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scaffold.sh"

cxx=${1:?usage: roots.sh CXX PART=FOLDERS...}
shift
declare -A folders=()
for arg in "$@"; do folders[${arg%%=*}]=${arg#*=}; done
scaffold layering-roots

# part | header | seen or unseen
cases=(
  'program|pc/graphics/graphics.h|seen'
  'program|pc/runtime/stdlib.h|seen'
  'program|trick/list.h|seen'
  'program|app/main.h|seen'
  'program|pc/machine.h|unseen'
  'program|pc/graphics/framebuffer.h|unseen'
  'program|pc/host/host.h|unseen'
  'program|pc/host/sdl/sdl_host.h|unseen'
  'program|png/png_writer.h|unseen'
  'core|pc/machine.h|seen'
  'core|pc/graphics/framebuffer.h|seen'
  'core|pc/host/host.h|seen'
  'core|pc/host/sdl/sdl_host.h|unseen'
  'core|pc/host/virtual/virtual_host.h|unseen'
  'core|pc/host/sound/tone.h|unseen'
  'core|trick/list.h|unseen'
  'core|app/main.h|unseen'
  'host|pc/machine.h|seen'
  'host|pc/host/sound/tone.h|seen'
  'host|png/png_writer.h|seen'
  'host|trick/list.h|unseen'
  'host|app/main.h|unseen'
)

# The probe stands alone in the work folder, so that nothing is found next to it.
probe=$work/probe.cpp
for c in "${cases[@]}"; do
  IFS='|' read -r part header want <<<"$c"
  case_name="$part sees $header: $want"
  if [ -z "${folders[$part]:-}" ]; then
    fail "no include folders given for $part"
    continue
  fi
  IFS=: read -r -a dirs <<<"${folders[$part]}"
  flags=()
  for d in "${dirs[@]}"; do flags+=("-I$d"); done
  printf '#if !__has_include("%s")\n#error unseen\n#endif\n' "$header" >"$probe"
  if "$cxx" -std=c++20 -E "${flags[@]}" "$probe" -o /dev/null 2>"$work/err"; then
    got=seen
  elif grep -q 'error: #error unseen' "$work/err"; then
    got=unseen
  else
    fail "the compiler failed otherwise: $(cat "$work/err")"
    continue
  fi
  [ "$got" = "$want" ] || fail "the part's include folders (${folders[$part]}) say $got"
done
case_name=
finish "${#cases[@]} cases"
