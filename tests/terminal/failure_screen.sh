#!/usr/bin/env bash
# The program's failure screen, in a real terminal.
#
# Started with no display in an 80x25 tmux pane, the program shows the coloured failure screen,
# waits for one key, ends with status 1 and leaves the terminal's modes as it found them, with
# one line below the screen on why there was no display. A second run sends standard output to
# a file: its blank lines then land there, and the console texts follow one another on the
# screen.
#
# Usage: failure_screen.sh PATH_TO_PROGRAM
set -uo pipefail

program=$(realpath "${1:?usage: failure_screen.sh PATH_TO_PROGRAM}")
message="Graphics hardware not detected"
contact="vellmora.team@example.org"
# Told on standard error once the screen has ended.
cause="vellmora: no display: DISPLAY is not set (no X11 or Wayland session)"
width=80
height=25

me=failure_screen
# shellcheck source=tests/support/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"
scaffold failure-screen --stderr
use_tmux
# No display, so that the program takes the failure path: neither the caller's X nor its
# Wayland desktop; not inside any tmux of the caller's.
no_desktop

# --- The screen as the program should leave it -----------------------------------------------
# Cells of the expected screen: character and SGR foreground code.
declare -a cell_char cell_colour
row=0 col=0

# Console text: immediate wrap at the right edge; "\n" goes one row down in the same column.
console() {
  local colour=$1 text=$2 i ch
  for ((i = 0; i < ${#text}; i++)); do
    ch=${text:i:1}
    if [[ $ch == $'\n' ]]; then
      ((++row))
      continue
    fi
    cell_char[row * width + col]=$ch
    cell_colour[row * width + col]=$colour
    if ((++col == width)); then
      col=0
      ((++row))
    fi
  done
}

# Blank lines of standard output: on the screen each is a return and a line feed.
blank_lines() {
  local count=$1 where=$2
  [[ $where == screen ]] || return 0
  ((row += count))
  col=0
}

expect_screen() {
  local stdout=$1
  cell_char=() cell_colour=() row=0 col=0
  console 31 "Graphics error: "
  console 92 "   $message"$'\n'
  blank_lines 4 "$stdout"
  console 94 "For Debug "
  blank_lines 2 "$stdout"
  console 33 "Mailt to"
  console 92 "  $contact"
  console 33 "  with above error details"
  blank_lines 2 "$stdout"
  console 94 "Press any key to halt:"
}

# One line a row: "{n}" marks each visible character whose colour differs from the one before it
# on the row (blanks show no colour, so theirs is not compared); trailing blanks and rows dropped.
expected_rows() {
  local r c line shown ch
  for ((r = 0; r < height; r++)); do
    line="" shown=39
    for ((c = 0; c < width; c++)); do
      ch=${cell_char[r * width + c]:- }
      if [[ $ch != " " && ${cell_colour[r * width + c]} != "$shown" ]]; then
        shown=${cell_colour[r * width + c]}
        line+="{$shown}"
      fi
      line+=$ch
    done
    printf '%s\n' "${line%"${line##*[! ]}"}"
  done | trim_blank_rows
}

# The same form from `tmux capture-pane -p -e`, whose SGR codes carry on across rows.
captured_rows() {
  local line out colour=39 shown i c ch params code
  local -a codes
  while IFS= read -r line || [[ -n $line ]]; do
    out="" shown=39 i=0
    while ((i < ${#line})); do
      ch=${line:i:1}
      if [[ $ch == $'\e' && ${line:i+1:1} == "[" ]]; then
        params=${line:i+2}
        params=${params%%m*}
        ((i += 3 + ${#params}))
        IFS=";" read -ra codes <<<"$params"
        ((${#codes[@]})) || codes=(0)
        for ((c = 0; c < ${#codes[@]}; c++)); do
          code=$((10#${codes[c]:-0}))
          if ((code == 0 || code == 39)); then
            colour=39
          elif ((code >= 30 && code <= 37 || code >= 90 && code <= 97)); then
            colour=$code
          elif ((code == 38 || code == 48)) && [[ ${codes[c + 1]:-} == 5 ]]; then
            local n=$((10#${codes[c + 2]:-0}))
            ((code == 38 && n < 8)) && colour=$((30 + n))
            ((code == 38 && n >= 8 && n < 16)) && colour=$((90 + n - 8))
            ((c += 2))
          fi
        done
        continue
      fi
      if [[ $ch != " " && $colour != "$shown" ]]; then
        shown=$colour
        out+="{$shown}"
      fi
      out+=$ch
      ((++i))
    done
    printf '%s\n' "${out%"${out##*[! ]}"}"
  done | trim_blank_rows
}

trim_blank_rows() {
  local -a rows
  mapfile -t rows
  local n=${#rows[@]}
  while ((n > 0)) && [[ -z ${rows[n - 1]} ]]; do ((--n)); done
  ((n == 0)) || printf '%s\n' "${rows[@]:0:n}"
}

# --- One run of the program ---------------------------------------------------------------------

show_pane() {
  echo "--- pane as captured (cat -v) ---" >&2
  cat -v "$1" >&2
  echo "--- end of pane ---" >&2
}

# $1: "screen" when standard output is the pane, "file" when it goes to a file.
run_case() {
  local stdout=$1
  case_name=stdout-$stdout
  local dir=$work/$case_name
  mkdir -p "$dir"
  local redirect=""
  [[ $stdout == file ]] && redirect='>stdout.txt'
  cat >"$dir/pane.sh" <<EOF
unset ${desktop_variables[*]}
cd $(printf %q "$dir") || exit
stty -g >modes.before
$(printf %q "$program") $redirect
echo \$? >status.tmp
stty -g >modes.after
mv status.tmp status
exec sleep 600
EOF
  open_pane "$case_name" "$dir/pane.sh" "$width" "$height" || return

  if ! eventually pane_shows_prompt; then
    tmux_ capture-pane -p -e -t "$case_name" >"$dir/pane" 2>/dev/null
    fail "no \"Press any key to halt:\" within 5 s"
    [[ -f $dir/status ]] && echo "the program ended with status $(cat "$dir/status")" >&2
    show_pane "$dir/pane"
    return
  fi
  eventually pane_is_raw || fail "the terminal never left line mode (stty -icanon) to read the key"

  tmux_ capture-pane -p -e -t "$case_name" >"$dir/pane"
  local cursor
  cursor=$(tmux_ display-message -p -t "$case_name" "#{cursor_x} #{cursor_y}")

  expect_screen "$stdout"
  expected_rows >"$dir/want"
  captured_rows <"$dir/pane" >"$dir/got"
  if ! diff -u "$dir/want" "$dir/got" >"$dir/diff"; then
    fail "the screen differs ({n}: SGR colour of the text that follows)"
    cat "$dir/diff" >&2
    show_pane "$dir/pane"
  fi
  [[ $cursor == "$col $row" ]] ||
    fail "cursor at column,row $cursor (0-based), expected $col $row, just behind the prompt"

  tmux_ send-keys -t "$case_name" x
  if ! eventually test -f "$dir/status"; then
    fail "still running 5 s after a key"
    return
  fi
  [[ $(cat "$dir/status") == 1 ]] || fail "exit status $(cat "$dir/status"), expected 1"
  cmp -s "$dir/modes.before" "$dir/modes.after" ||
    fail "terminal modes not restored: before $(cat "$dir/modes.before"), after $(cat "$dir/modes.after")"

  # The key is not shown; the screen stays, and one line on a row of its own says what to do.
  tmux_ capture-pane -p -e -t "$case_name" >"$dir/pane.after"
  captured_rows <"$dir/pane.after" >"$dir/got.after"
  { cat "$dir/got" && echo "$cause"; } >"$dir/want.after"
  if ! cmp -s "$dir/want.after" "$dir/got.after"; then
    fail "the screen after the key is not the failure screen and the line on the cause"
    diff -u "$dir/want.after" "$dir/got.after" >&2
  fi

  if [[ $stdout == file ]]; then
    local text
    text=$(tr -d '\r' <"$dir/stdout.txt" && echo .)
    [[ $text == $'\n\n\n\n\n\n\n\n.' ]] ||
      fail "standard output should hold 8 newlines, holds: $(od -An -c "$dir/stdout.txt")"
  fi
  tmux_ kill-session -t "$case_name" >/dev/null 2>&1
}

run_case screen
run_case file

if ((failures)); then
  echo "failure_screen: $failures check(s) failed" >&2
  exit 1
fi
echo "failure_screen: ok"
