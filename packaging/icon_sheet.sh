#!/usr/bin/env bash
# docs/icons.png: the icons of every size side by side at their own size, on a light panel and
# on a dark one, and below them the 16, 24 and 32 pixel ones enlarged eight times, pixel for
# pixel, on both panels.
#
# Usage: icon_sheet.sh OUTPUT.png ICON16 ICON24 ICON32 ICON48 ICON64 ICON128 ICON256
set -euo pipefail

output=${1:?usage: icon_sheet.sh OUTPUT.png ICON16 ICON24 ICON32 ICON48 ICON64 ICON128 ICON256}
shift
[ $# -eq 7 ] || {
  echo "usage: icon_sheet.sh OUTPUT.png ICON16 ICON24 ICON32 ICON48 ICON64 ICON128 ICON256" >&2
  exit 2
}
files=("$@")
command -v convert >/dev/null || {
  echo "icon_sheet: convert (ImageMagick) is not installed" >&2
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/vellmora-icons.XXXXXX")
trap 'rm -rf "$work"' EXIT

light='#f6f5f4' dark='#242424'
rows=()
for panel in "$light" "$dark"; do
  convert -background "$panel" "${files[@]}" -gravity center +smush 24 \
    -bordercolor "$panel" -border 16 "$work/row-${#rows[@]}.png"
  rows+=("$work/row-${#rows[@]}.png")
done
for panel in "$light" "$dark"; do
  enlarged=()
  for i in 0 1 2; do
    convert "${files[$i]}" -filter point -resize 800% "$work/big-$i.png"
    enlarged+=("$work/big-$i.png")
  done
  convert -background "$panel" "${enlarged[@]}" -gravity center +smush 32 \
    -bordercolor "$panel" -border 16 "$work/row-${#rows[@]}.png"
  rows+=("$work/row-${#rows[@]}.png")
done
# Every row as wide as the widest, in its own panel's colour.
width=$(identify -format '%w\n' "${rows[@]}" | sort -n | tail -n 1)
panels=("$light" "$dark" "$light" "$dark")
for i in "${!rows[@]}"; do
  convert "${rows[$i]}" -background "${panels[$i]}" -gravity center -extent "${width}x" \
    "${rows[$i]}"
done
convert "${rows[@]}" -append -strip "$output"
echo "icon_sheet: wrote $output"
