#!/usr/bin/env bash
# Who may include whom under src/:
#   the program (app, trick, about, input) uses only the PC's API headers and its own;
#   the PC's core (pc/ outside the host folders, and the interface headers in pc/host/)
#   knows neither a host implementation nor the program;
#   a host implementation (pc/host/<name>/) knows the PC, never the program.
# main.cpp is where program and host meet; it is not checked, nor is anything else.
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

# The PC's headers the program may include. A new one goes here on purpose, once it is meant
# to be part of what the program sees of the PC.
api=(
  pc/console/conio.h
  pc/dos/dos.h
  pc/graphics/graphics.h
  pc/runtime/math.h
  pc/runtime/stdio.h
  pc/runtime/stdlib.h
  pc/runtime/time.h
)

program_re='^(app|trick|about|input)/'
ours_re='^(pc|app|trick|about|input)/'
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
host_re='^pc/host/[^/]+/'

# Folds "." and ".." out of a path into $target, so "../pc/x.h" cannot hide where it points.
normalize() {
  local IFS=/ part
  local -a out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) if [ ${#out[@]} -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  target="${out[*]}"
}

in_api() {
  local h
  for h in "${api[@]}"; do [ "$1" = "$h" ] && return 0; done
  return 1
}

faults=0
fault() {
  echo "$root/$1:$2: $3: $4"
  faults=$((faults + 1))
}

while IFS= read -r -d '' path; do
  rel=${path#"$root"/}
  if [[ $rel =~ $program_re ]]; then
    kind=program
  elif [[ $rel =~ $host_re ]]; then
    kind=host
  elif [[ $rel == pc/* ]]; then
    kind=core
  else
    continue
  fi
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

    # A quoted name is looked for next to the file first, as the compiler does.
    if [ "$quote" = '"' ] && [ -f "$root/$dir/$name" ]; then
      normalize "$dir/$name"
    else
      normalize "$name"
    fi
    # <...> is a system header unless it names one of ours.
    if [ "$quote" = '<' ] && ! [[ $target =~ $ours_re ]]; then
      continue
    fi

    case $kind in
      program)
        if [[ $target =~ $program_re ]] || in_api "$target"; then continue; fi
        if [[ $target == pc/* ]]; then
          fault "$rel" "$line" "$shown" "the program includes a PC header outside its API"
        else
          fault "$rel" "$line" "$shown" "the program includes a header that is neither its own nor the PC's API"
        fi
        ;;
      core)
        if [[ $target =~ $host_re ]]; then
          fault "$rel" "$line" "$shown" "the PC's core includes a host implementation"
        elif [[ $target =~ $program_re ]]; then
          fault "$rel" "$line" "$shown" "the PC's core includes the program"
        fi
        ;;
      host)
        if [[ $target =~ $program_re ]]; then
          fault "$rel" "$line" "$shown" "a host includes the program"
        fi
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$path")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' \
  -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.inc' \) -print0 | sort -z)

if [ "$faults" -gt 0 ]; then
  echo "layering: $faults include(s) break the rule" >&2
  exit 1
fi
echo "layering: ok"
