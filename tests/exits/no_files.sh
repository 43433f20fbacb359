#!/usr/bin/env bash
# A whole windowed session of the real program (Enter, x, the About screen ending it) under
# strace, started in an empty folder with an empty home: it opens no file of its own (no font,
# no driver, no settings), and writes nothing but to the X socket, its pipes and the sound
# recording it was told to make. file_audit.sh judges the trace; what the system libraries may
# read and write is listed and explained there.
#
# Usage: no_files.sh PROGRAM FILE_AUDIT
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

program=$(realpath "${1:?usage: no_files.sh PROGRAM FILE_AUDIT}")
audit=${2:?usage: no_files.sh PROGRAM FILE_AUDIT}
me=no_files.sh
# shellcheck source=tests/exits/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need Xvfb xdotool strace

session=$work/session
mkdir -p "$session/cwd" "$session/home" "$session/cache"
sound=$session/sound.raw

start_x
# A user of our own: the libraries' per-user files are looked for in folders we watch, and
# nothing of the caller's shows through, nor the variables that send the C library's locales,
# Xlib (its compose file and cache, resources, locale database), libXcursor or Mesa's cache to
# files of the caller's choice.
export HOME=$session/home XDG_CACHE_HOME=$session/cache
unset XAUTHORITY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS XDG_RUNTIME_DIR \
  WAYLAND_DISPLAY SDL_VIDEODRIVER LOCPATH XCOMPOSEFILE XCOMPOSECACHE XENVIRONMENT XLOCALEDIR \
  XCURSOR_PATH MESA_SHADER_CACHE_DIR MESA_GLSL_CACHE_DIR
# A session bus that is not there, as on a desktop whose bus is down. With no address at all,
# libdbus (SDL asks it about the screen saver) would instead run dbus-launch to start one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$session/no-bus"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$sound

# Standard output and error through pipes, read by children of ours (not of strace, which would
# wait for them).
exec 5> >(exec cat >"$work/session.out") 6> >(exec cat >"$work/session.err")

(cd "$session/cwd" && exec strace -f -qq -yy \
  -e trace=%file,write,writev,pwrite64,pwritev,pwritev2 -o "$work/trace" \
  "$program" >&5 2>&6 </dev/null 5>&- 6>&-) &
program_pid=$!
exec 5>&- 6>&-

expect_window session 20 || exit 1

sleep 0.5
xdotool key --window "$window" Return
sleep 2
xdotool key --window "$window" x
x_pressed=$EPOCHREALTIME
arm_watchdog session 30
await_exit session || exit 1
about_ms=$(ms_between "$x_pressed" "$ended")

[ "$status" -eq 0 ] || fail "exit status $status, not 0"
# The About screen's countdown ran to its end: the session was whole.
at_most 8500 "$about_ms" || fail "ended ${about_ms} ms after x, before the About screen's 9 s"

# The trace is of the session: the program ran, asked for the display and made its sound.
grep -q "execve(\"$program\"" "$work/trace" || fail "the trace does not show the program started"
grep -q '<UNIX-STREAM:' "$work/trace" || fail "the trace shows no write to the X socket"
grep -q "write([0-9]*<$sound>" "$work/trace" || fail "the trace shows no sound written"

for folder in cwd home; do
  left=$(ls -A "$session/$folder")
  [ -z "$left" ] || fail "the program left files in its $folder: $left"
done

if ! bash "$audit" --program "$program" --cwd "$session/cwd" --home "$session/home" \
  --cache "$session/cache" --audio "$sound" "$work/trace" >"$work/audit" 2>&1; then
  fail "file accesses beyond the system libraries' own:"
  cat "$work/audit"
fi

echo "session: status $status, About screen for ${about_ms} ms, $(wc -l <"$work/trace") traced calls"
[ "$failed" -eq 0 ] || echo "$me: the trace is $work/trace"
finish
