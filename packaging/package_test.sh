#!/usr/bin/env bash
# The Debian package as a user gets it: its control data and its files looked at, then unpacked
# into a scratch root and the binary run from elsewhere with no display, where it must show the
# failure screen's text, say why, and end with status 1.
#
# Usage: package_test.sh DEB_DIR PACKAGE_NAME VERSION   (DEB_DIR as build_package.sh made it)
# Exit status 0 passed, 1 failed, 77 skipped (tools missing).

set -u
here=$(dirname "${BASH_SOURCE[0]}")
me=package_test
. "$here/deb_test_lib.sh"

need dpkg-deb file convert timeout
take_package "$@"

scaffold package --kept "the unpacked package and logs are kept in"

# --- its control data ---
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I cannot read $deb"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = "$name" ] || fail "Package: '$(field Package)', not $name"
[ "$(field Version)" = "$version" ] || fail "Version: '$(field Version)', not $version"
[ "$(field Section)" = games ] || fail "Section: '$(field Section)', not games"
[[ $(field Maintainer) == *"<vellmora.team@example.org>" ]] ||
  fail "Maintainer: '$(field Maintainer)'"
depends=$(field Depends)
# What the binaries link, as dpkg-shlibdeps found it: not a list written by hand.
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
icon_sizes=(16 24 32 48 64 128 256)
doc=usr/share/doc/$name
expect_file -rwxr-xr-x usr/games/vellmora
expect_file -rwxr-xr-x usr/games/vellmora-sim
expect_file -rw-r--r-- usr/share/man/man6/vellmora.6.gz
expect_file -rw-r--r-- usr/share/man/man6/vellmora-sim.6.gz
expect_file -rw-r--r-- usr/share/applications/vellmora.desktop
expect_file -rw-r--r-- usr/share/metainfo/org.example.vellmora.metainfo.xml
expect_file -rw-r--r-- usr/share/lintian/overrides/$name
for size in "${icon_sizes[@]}"; do
  expect_file -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/vellmora.png"
done
for file in README.md copyright changelog.gz docs/try-screen.png docs/reveal.png docs/about.png; do
  expect_file -rw-r--r-- "$doc/$file"
done
if grep -vE '^(d|-)[rwx-]{9} \./usr/' "$work/contents" | grep -v ' \./$' >"$work/stray"; then
  fail "files outside /usr, or not plain: $(tr '\n' ' ' <"$work/stray")"
fi
grep -E '^d' "$work/contents" | grep -v '^drwxr-xr-x ' >"$work/odd-dirs" &&
  fail "folders not 755: $(tr '\n' ' ' <"$work/odd-dirs")"

# --- unpacked ---
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x cannot unpack $deb"

# The menu entry starts the installed program by its full path.
desktop=$root/usr/share/applications/vellmora.desktop
if [ -f "$desktop" ]; then
  for line in "Name=Vellmora I" "Exec=/usr/games/vellmora" "Icon=vellmora" "Terminal=false" \
    "Categories=Game;"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks the line $line"
  done
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" >"$work/validate" 2>&1 || {
      fail "desktop-file-validate rejects the entry:"
      cat "$work/validate"
    }
  fi
fi

# The documentation is the player's: no build commands, and every picture it shows is there.
readme=$root/$doc/README.md
if [ -f "$readme" ]; then
  grep -qx '## How to play' "$readme" || fail "the installed README has no \"How to play\""
  grep -nE '\bmake [a-z]|cmake|ctest|build/' "$readme" >"$work/build-words" &&
    fail "the installed README speaks of building: $(tr '\n' ' ' <"$work/build-words")"
  while read -r picture; do
    [ -f "$root/$doc/$picture" ] || fail "the installed README shows $picture, which is not in $doc"
  done < <(grep -oE '!\[[^]]*\]\([^)]+\)' "$readme" | sed -E 's/.*\(([^)]+)\)/\1/')
fi
# The changelog's newest entry is this version.
if [ -f "$root/$doc/changelog.gz" ]; then
  top=$(zcat "$root/$doc/changelog.gz" | head -n 1)
  [[ $top == "$name ($version) "* ]] || fail "the changelog starts '$top', not with $name ($version)"
fi

# The icons: square RGBA pictures of their size, the ball in the middle, the corners clear.
# alpha_hex ICON X,Y: the pixel's opacity (0..255) and colour.
alpha_hex() { convert "$1" -format "%[fx:int(255*p{$2}.a)] %[hex:p{$2}]" info: 2>/dev/null; }
# legible_rim ICON SIZE: near every pixel at the ball's edge, no farther than a sixteenth of the
# icon's size (at least one pixel), there is a colour that stands out 3:1 (the contrast asked of
# graphics) on a light panel and one that does on a dark panel, so that the whole outline shows
# on either. Prints the first edge pixel that fails, or that the picture could not be read.
legible_rim() {
  convert "$1" txt:- 2>&1 | awk -v r=$(($2 / 16 > 1 ? $2 / 16 : 1)) '
    function digit(hex, at) { return index("0123456789ABCDEF", substr(hex, at, 1)) - 1 }
    function byte(hex, at) { return digit(hex, at) * 16 + digit(hex, at + 1) }
    function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function lum(hex) {
      return 0.2126 * lin(byte(hex, 2)) + 0.7152 * lin(byte(hex, 4)) + 0.0722 * lin(byte(hex, 6))
    }
    function contrast(a, b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05) }
    NR == 1 { light = lum("#F6F5F4"); dark = lum("#242424"); next }
    {
      split($1, xy, /[,:]/)
      x = xy[1] + 0; y = xy[2] + 0
      opaque[x, y] = substr($3, 8, 2) == "FF"
      l[x, y] = lum($3)
      if (x > w) w = x
      if (y > h) h = y
    }
    END {
      for (y = 0; y <= h; y++)
        for (x = 0; x <= w; x++) {
          if (!opaque[x, y]) continue
          if (x > 0 && x < w && y > 0 && y < h && opaque[x - 1, y] && opaque[x + 1, y] &&
              opaque[x, y - 1] && opaque[x, y + 1]) continue
          on_light = on_dark = 0
          for (dy = -r; dy <= r; dy++)
            for (dx = -r; dx <= r; dx++) {
              if (!opaque[x + dx, y + dy]) continue
              if (contrast(l[x + dx, y + dy], light) >= 3) on_light = 1
              if (contrast(l[x + dx, y + dy], dark) >= 3) on_dark = 1
            }
          if (!on_light || !on_dark) {
            printf "(%d, %d) %s\n", x, y, on_light ? "hardly shows on a dark panel" : "hardly shows on a light panel"
            exit
          }
          ++edge
        }
      if (!edge) print "nowhere: no edge pixel read"
    }' 2>&1
}
for size in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/vellmora.png
  [ -f "$icon" ] || continue
  kind=$(file -b "$icon")
  [[ $kind == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "the $size px icon is $kind"
  middle=$((size / 2)) last=$((size - 1))
  for corner in 0,0 "$last,0" "0,$last" "$last,$last"; do
    [[ $(alpha_hex "$icon" "$corner") == "0 "* ]] ||
      fail "the $size px icon's corner ($corner) is not transparent: $(alpha_hex "$icon" "$corner")"
  done
  [[ $(alpha_hex "$icon" "$middle,$middle") == "255 "* ]] ||
    fail "the $size px icon's centre is not opaque: $(alpha_hex "$icon" "$middle,$middle")"
  if [ "$size" -lt 256 ]; then
    bad=$(legible_rim "$icon" "$size")
    [ -z "$bad" ] || fail "the $size px icon's rim at $bad"
  else
    # The ball as the try screen draws it: just inside the rim on the left, its red outline.
    [[ $(alpha_hex "$icon" 15,128) == "255 AA0000"* ]] ||
      fail "no red rim at (15, 128) of the $size px icon: $(alpha_hex "$icon" 15,128)"
  fi
done

# Run from a folder of its own, as an installed program is, with no display at all: the
# failure screen goes to standard error (no terminal: the scaffold left the one the test was
# started from), no key can come, status 1.
program=$root/usr/games/vellmora
if [ -x "$program" ]; then
  mkdir -p "$work/elsewhere"
  (
    cd "$work/elsewhere" && no_desktop &&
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

finish "($(basename "$deb"): Depends: $depends)"
