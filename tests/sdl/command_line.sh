#!/usr/bin/env bash
# The real program's command line, as a user types it where there is no display: --help and
# --version print and exit 0 without looking for one; a bad option is named, with the usage,
# on standard error, status 2, before anything opens; a word that is no option is ignored.
#
# Usage: command_line.sh PROGRAM
# Exit status 0 passed, 1 failed.
set -u

program=${1:?usage: command_line.sh PROGRAM}
work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-command-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  failed=1
  echo "FAIL: $*"
}

# Runs the program with no display and no terminal; sets status, and out and err (the texts).
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
    setsid --wait timeout 20 "$program" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run --help
[ "$status" -eq 0 ] || fail "--help: status $status, not 0"
[[ $out == "Usage: vellmora [OPTION]..."* ]] || fail "--help: standard output is not the usage: $out"
[ -z "$err" ] || fail "--help: standard error holds: $err"
usage=$out

run --version
[ "$status" -eq 0 ] || fail "--version: status $status, not 0"
[[ $out == "Vellmora I "[0-9]* ]] || fail "--version: standard output says: $out"
[ -z "$err" ] || fail "--version: standard error holds: $err"

for bad in "--bogus:unknown option '--bogus'" "--volume=abc:--volume wants a whole number from 0 to 100, not 'abc'" \
  "--fullscreen --volume:option '--volume' needs a value" "--scale=large:--scale wants 'integer' or 'fit', not 'large'"; do
  words=${bad%%:*} message=${bad#*:}
  # shellcheck disable=SC2086
  run $words
  [ "$status" -eq 2 ] || fail "$words: status $status, not 2"
  [ "$err" = "vellmora: $message"$'\n'"$usage" ] ||
    fail "$words: standard error is not the one line and the usage:"$'\n'"$err"
  [ -z "$out" ] || fail "$words: standard output holds: $out"
done

# Help that cannot be written is no success.
env -u DISPLAY "$program" --help >/dev/full 2>"$work/err"
status=$?
[ "$status" -ne 0 ] || fail "--help into a full disk: status 0"
grep -q "cannot write to standard output" "$work/err" || fail "--help into a full disk: nothing said"

# A word that is no option: the program runs as without it, to its failure screen here.
run hello 42
[ "$status" -eq 1 ] || fail "hello 42: status $status, not the failure screen's 1"
grep -q "Graphics hardware not detected" <<<"$err" || fail "hello 42: no failure screen: $err"

[ "$failed" -eq 0 ] && echo "command_line.sh: passed"
exit "$failed"
