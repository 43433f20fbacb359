#!/usr/bin/env bash
# Every header of a part finds all it includes with that part's own include folders: the build
# checks a header only through the files of the part that include it, and this checks each
# header of the part, also one that only the tests or main.cpp include. The headers are run
# through the preprocessor together, which fails at the first include it cannot find.
#   program: the headers in the program's folders (PROGRAM_FOLDER...);
#   core:    the headers of pc/ outside pc/host/NAME/;
#   host:    the headers of pc/host/NAME/.
#
# Usage: headers.sh CXX SRC_ROOT PART FOLDER[:FOLDER...] [PROGRAM_FOLDER...]
# shellcheck disable=SC2034,SC2154  # me for the scaffold, work from it
me=headers.sh
# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scaffold.sh"

usage='usage: headers.sh CXX SRC_ROOT PART FOLDERS [PROGRAM_FOLDER...]'
cxx=${1:?$usage}
src=${2:?$usage}
part=${3:?$usage}
IFS=: read -r -a dirs <<<"${4:?$usage}"
shift 4
scaffold "layering-$part"

headers=()
case $part in
  program)
    for folder in "$@"; do
      mapfile -t -O "${#headers[@]}" headers < <(cd "$src" && find "$folder" -name '*.h' | sort)
    done
    ;;
  core)
    mapfile -t headers < <(cd "$src" && find pc -name '*.h' -not -path 'pc/host/*/*' | sort)
    ;;
  host)
    mapfile -t headers < <(cd "$src" && find pc/host -mindepth 2 -name '*.h' | sort)
    ;;
  *)
    echo "$me: no part $part" >&2
    exit 2
    ;;
esac
[ "${#headers[@]}" -gt 0 ] || give_up "no headers of $part found in $src"

flags=()
for d in "${dirs[@]}"; do flags+=("-I$d"); done
# The list stands alone in the work folder, so that nothing is found next to it.
printf '#include "%s"\n' "${headers[@]}" >"$work/all.cpp"
if ! "$cxx" -std=c++20 -E "${flags[@]}" "$work/all.cpp" -o /dev/null 2>"$work/err"; then
  fail "a header of $part includes what its folders (${dirs[*]}) do not hold:"
  cat "$work/err"
fi
finish "${#headers[@]} headers"
