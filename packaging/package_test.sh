#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack into a scratch folder, its control data
# and its files looked at, then unpacked into a scratch root and the binary run from elsewhere
# with no display, where it must show the failure screen's text, say why, and end with status 1.
#
# Usage: package_test.sh BUILD_DIR PACKAGE_NAME VERSION
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u

build=${1:?usage: package_test.sh BUILD_DIR PACKAGE_NAME VERSION}
name=${2:?usage: package_test.sh BUILD_DIR PACKAGE_NAME VERSION}
version=${3:?usage: package_test.sh BUILD_DIR PACKAGE_NAME VERSION}

for tool in cpack dpkg-deb dpkg-shlibdeps file convert timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package_test: skipped, $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-package.XXXXXX")
failed=0
cleanup() {
  if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "package_test: the package and logs are kept in $work"
  fi
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM

fail() {
  failed=1
  echo "FAIL: $*"
}

# --- build it ---
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  failed=1
  echo "FAIL: cpack could not build the package"
  cat "$work/cpack.log"
  exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name "${name}_${version}_*.deb" | head -n 1)
if [ -z "$deb" ]; then
  failed=1
  echo "FAIL: no ${name}_${version}_*.deb; cpack made: $(ls "$work/out")"
  cat "$work/cpack.log"
  exit 1
fi

# --- its control data ---
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I cannot read $deb"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = "$name" ] || fail "Package: '$(field Package)', not $name"
[ "$(field Version)" = "$version" ] || fail "Version: '$(field Version)', not $version"
[ "$(field Section)" = games ] || fail "Section: '$(field Section)', not games"
[[ $(field Maintainer) == *"<vellmora.team@example.org>" ]] ||
  fail "Maintainer: '$(field Maintainer)'"
depends=$(field Depends)
# What the binary links, as dpkg-shlibdeps found it: not a list written by hand.
for lib in libsdl2 libpng16 libx11-6 libc6 libstdc++6; do
  [[ ", $depends" == *", $lib"* ]] || fail "Depends lacks $lib: '$depends'"
done
# The plugin that draws the window's frame on Wayland.
[[ ", $(field Recommends)" == *", libdecor-0-plugin-1-cairo"* ]] ||
  fail "Recommends lacks libdecor-0-plugin-1-cairo: '$(field Recommends)'"

# --- its files ---
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$work/contents" || fail "dpkg-deb -c cannot list $deb"
expect_file() {
  local mode=$1 path=$2 line
  line=$(grep -E " \./$path\$" "$work/contents")
  if [ -z "$line" ]; then
    fail "the package lacks /$path"
  elif [[ ${line%% *} != "$mode" ]]; then
    fail "/$path has mode ${line%% *}, not $mode"
  fi
}
expect_file -rwxr-xr-x usr/bin/vellmora
expect_file -rwxr-xr-x usr/bin/vellmora-sim
expect_file -rw-r--r-- usr/share/man/man6/vellmora.6.gz
expect_file -rw-r--r-- usr/share/man/man1/vellmora-sim.1.gz
expect_file -rw-r--r-- usr/share/applications/vellmora.desktop
expect_file -rw-r--r-- usr/share/icons/hicolor/256x256/apps/vellmora.png
expect_file -rw-r--r-- usr/share/doc/vellmora/README.md
expect_file -rw-r--r-- usr/share/doc/vellmora/copyright
expect_file -rw-r--r-- usr/share/doc/vellmora/docs/try-screen.png
if grep -vE '^(d|-)[rwx-]{9} \./usr/' "$work/contents" | grep -v ' \./$' >"$work/stray"; then
  fail "files outside /usr, or not plain: $(tr '\n' ' ' <"$work/stray")"
fi
grep -E '^d' "$work/contents" | grep -v '^drwxr-xr-x ' >"$work/odd-dirs" &&
  fail "folders not 755: $(tr '\n' ' ' <"$work/odd-dirs")"

# --- unpacked ---
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x cannot unpack $deb"

desktop=$root/usr/share/applications/vellmora.desktop
if [ -f "$desktop" ]; then
  for line in "Name=Vellmora I" "Exec=vellmora" "Icon=vellmora" "Terminal=false" "Categories=Game;"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks the line $line"
  done
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" >"$work/validate" 2>&1 || {
      fail "desktop-file-validate rejects the entry:"
      cat "$work/validate"
    }
  fi
fi

icon=$root/usr/share/icons/hicolor/256x256/apps/vellmora.png
if [ -f "$icon" ]; then
  kind=$(file -b "$icon")
  [[ $kind == "PNG image data, 256 x 256, 8-bit/color RGBA"* ]] || fail "the icon is $kind"
  # The ball in the middle, opaque, with the red rim; the corners transparent.
  probe() { convert "$icon" -format "%[fx:int(255*p{$1}.a)] %[hex:p{$1}]" info: 2>/dev/null; }
  [[ $(probe 0,0) == "0 "* ]] || fail "the icon's corner is not transparent: $(probe 0,0)"
  [[ $(probe 128,128) == "255 "* ]] || fail "the icon's centre is not opaque: $(probe 128,128)"
  # Just inside the rim on the left: the ball's red outline.
  [[ $(probe 15,128) == "255 AA0000"* ]] || fail "no red rim at (15, 128) of the icon: $(probe 15,128)"
fi

# Run from a folder of its own, as an installed program is, with no display at all: the
# failure screen goes to standard error (no terminal), no key can come, status 1.
program=$root/usr/bin/vellmora
if [ -x "$program" ]; then
  mkdir -p "$work/elsewhere"
  (
    cd "$work/elsewhere" &&
      env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
        timeout 20 "$program" </dev/null >"$work/run.out" 2>"$work/run.err"
  )
  status=$?
  if [ "$status" -ne 1 ]; then
    fail "the unpacked program ended with status $status, not 1"
  fi
  if ! grep -q "Graphics hardware not detected" "$work/run.err"; then
    fail "no \"Graphics hardware not detected\" on standard error"
  fi
  [ "$(tail -n 1 "$work/run.err")" = "vellmora: no display: DISPLAY is not set (no X11 or Wayland session)" ] ||
    fail "standard error does not end on the line that says why there was no display"
  said=$(env -u DISPLAY "$program" --version </dev/null 2>&1 | head -n 1)
  [ "$said" = "Vellmora I $version" ] || fail "--version says '$said', not 'Vellmora I $version'"
  if [ "$failed" -ne 0 ]; then
    echo "--- standard output"
    cat "$work/run.out"
    echo "--- standard error"
    cat "$work/run.err"
    echo "---"
  fi
  [ -z "$(ls -A "$work/elsewhere")" ] || fail "the program left files in its folder: $(ls -A "$work/elsewhere")"
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "package_test: passed ($(basename "$deb"): Depends: $depends)"
