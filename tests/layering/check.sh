#!/usr/bin/env bash
# Who may include whom under src/ is said by the build: each part compiles against an include
# root that holds only what it may see (the root CMakeLists.txt; roots.sh tests them). A
# compiler finds a header by a way the roots do not stop in two cases, and this checks both:
#   - a name with a ".." in it (or one from /): the roots are links into src/, so ".." walks
#     out of a root into src/ itself;
#   - a quoted name found next to the including file: the compiler looks there before any root.
#     A file may include a header of its own folder by its plain name ("list.h"); a name with a
#     folder in it is looked for from a root ("pc/host/host.h"), never from the file's folder.
# The files right in src/ (main.cpp, where program and host meet) see all of src/ anyway.
#
# Usage: check.sh SRC_ROOT
# Exits 1 naming every include that breaks a rule, 2 when it cannot run.
set -u

root=${1:?usage: check.sh SRC_ROOT}
if [ ! -d "$root" ]; then
  echo "check.sh: $root is not a folder" >&2
  exit 2
fi
root=${root%/}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'

faults=0
fault() {
  echo "$root/$1:$2: $3: $4"
  faults=$((faults + 1))
}

while IFS= read -r -d '' path; do
  rel=${path#"$root"/}
  dir=.
  [[ $rel == */* ]] && dir=${rel%/*}

  while IFS= read -r match; do
    line=${match%%:*}
    text=${match#*:}
    [[ $text =~ $include_re ]] || continue
    quote=${BASH_REMATCH[1]}
    name=${BASH_REMATCH[2]}
    shown=${text#"${text%%[![:space:]]*}"}
    shown=${shown%"${shown##*[![:space:]]}"}

    if [[ $name == /* || /$name/ == */../* ]]; then
      fault "$rel" "$line" "$shown" "the name walks out of the include roots"
    elif [ "$quote" = '"' ] && [ "$dir" != . ] && [[ $name == */* ]] && [ -f "$root/$dir/$name" ]; then
      fault "$rel" "$line" "$shown" "found from the file's own folder, past its include root"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$path")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' \
  -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.inc' \) -print0 | sort -z)

if [ "$faults" -gt 0 ]; then
  echo "layering: $faults include(s) break the rule" >&2
  exit 1
fi
echo "layering: ok"
