#!/usr/bin/python3
"""The program's failure screen, in a real terminal.

Started with no display in an 80x25 tmux pane, the program shows the coloured failure screen,
waits for one key, ends with status 1 and leaves the terminal's modes as it found them, with one
line below the screen on why there was no display. With standard output sent to a file, its
blank lines land there, and the console texts follow one another on the screen.

Usage: failure_screen_test.py CASE PROGRAM
  stdout-screen  standard output is the pane
  stdout-file    standard output goes to a file
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import difflib
import os
import re
import shlex
import subprocess
import sys

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import DESKTOP_VARIABLES, main, need, no_desktop  # noqa: E402
from harness.tmux import Tmux, eventually  # noqa: E402

MESSAGE = "Graphics hardware not detected"
CONTACT = "vellmora.team@example.org"
# Told on standard error once the screen has ended.
CAUSE = "vellmora: no display: DISPLAY is not set (no X11 or Wayland session)"
WIDTH, HEIGHT = 80, 25
DEFAULT = 39  # SGR: the terminal's own foreground


class Screen:
    """The screen as the program should leave it: each cell's character and SGR foreground."""

    def __init__(self):
        self.cells = {}
        self.row = self.col = 0

    def console(self, colour, text):
        """Console text: an immediate wrap at the right edge; "\\n" goes one row down in the same
        column."""
        for ch in text:
            if ch == "\n":
                self.row += 1
                continue
            self.cells[self.row, self.col] = (ch, colour)
            self.col += 1
            if self.col == WIDTH:
                self.col = 0
                self.row += 1

    def blank_lines(self, count, on_screen):
        """Blank lines of standard output: on the screen each is a return and a line feed."""
        if on_screen:
            self.row += count
            self.col = 0

    def rows(self):
        """The rows in the form of `captured_rows`."""
        out = []
        for r in range(HEIGHT):
            line, shown = "", DEFAULT
            for c in range(WIDTH):
                ch, colour = self.cells.get((r, c), (" ", DEFAULT))
                if ch != " " and colour != shown:
                    shown = colour
                    line += f"{{{shown}}}"
                line += ch
            out.append(line.rstrip(" "))
        return trim_blank_rows(out)


def expected_screen(on_screen):
    s = Screen()
    s.console(31, "Graphics error: ")
    s.console(92, f"   {MESSAGE}\n")
    s.blank_lines(4, on_screen)
    s.console(94, "For Debug ")
    s.blank_lines(2, on_screen)
    s.console(33, "Mailt to")
    s.console(92, f"  {CONTACT}")
    s.console(33, "  with above error details")
    s.blank_lines(2, on_screen)
    s.console(94, "Press any key to halt:")
    return s


def trim_blank_rows(rows):
    while rows and not rows[-1]:
        rows.pop()
    return rows


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def captured_rows(text):
    """`tmux capture-pane -p -e`'s screen, one line a row: "{n}" marks each visible character
    whose SGR foreground differs from the one before it on the row (blanks show no colour, so
    theirs is not compared; the codes carry on across rows); trailing blanks and rows dropped."""
    out, colour = [], DEFAULT
    for line in text.split("\n"):
        row, shown, i = "", DEFAULT, 0
        while i < len(line):
            m = SGR.match(line, i)
            if m:
                i = m.end()
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                j = 0
                while j < len(codes):
                    code = codes[j]
                    if code in (0, 39):
                        colour = DEFAULT
                    elif 30 <= code <= 37 or 90 <= code <= 97:
                        colour = code
                    elif code in (38, 48) and j + 1 < len(codes) and codes[j + 1] == 5:
                        n = codes[j + 2] if j + 2 < len(codes) else 0
                        if code == 38 and n < 8:
                            colour = 30 + n
                        elif code == 38 and n < 16:
                            colour = 90 + n - 8
                        j += 2
                    j += 1
                continue
            ch = line[i]
            if ch != " " and colour != shown:
                shown = colour
                row += f"{{{shown}}}"
            row += ch
            i += 1
        out.append(row.rstrip(" "))
    return trim_blank_rows(out)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return None


def screen_case(t, program, on_screen):
    need(t.me, "tmux", "stty")
    program = os.path.realpath(program)
    tmux = Tmux(t)
    # No display, so that the program takes the failure path: neither the caller's X nor its
    # Wayland desktop.
    no_desktop()
    session = t.case
    here = t.path("pane")
    os.mkdir(here)
    # The pane's own script, in the pane's shell: the terminal's modes before and after, and
    # the status once the program has ended.
    with open(t.path("pane.sh"), "w") as f:
        f.write(
            f"unset {' '.join(DESKTOP_VARIABLES)}\n"
            f"cd {shlex.quote(here)} || exit\n"
            "stty -g >modes.before\n"
            f"{shlex.quote(program)}{'' if on_screen else ' >stdout.txt'}\n"
            "echo $? >status.tmp\n"
            "stty -g >modes.after\n"
            "mv status.tmp status\n"
            "exec sleep 600\n"
        )
    tty = tmux.open_pane(session, "bash " + shlex.quote(t.path("pane.sh")), WIDTH, HEIGHT)
    if tty is None:
        t.give_up("cannot start tmux")

    def file(name):
        return os.path.join(here, name)

    def show_pane(text):
        shown = (text or "").rstrip("\n").encode("unicode_escape").decode().replace("\\n", "\n")
        t.say(f"--- pane as captured ---\n{shown}\n--- end of pane ---")

    if not eventually(lambda: "Press any key to halt:" in (tmux.capture(session) or "")):
        status = read(file("status"))
        t.fail('no "Press any key to halt:" within 5 s')
        if status is not None:
            t.say(f"the program ended with status {status.strip()}")
        show_pane(tmux.capture(session, colours=True))
        return

    def raw():
        done = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True)
        return done.returncode == 0 and "-icanon" in done.stdout.split()

    if not eventually(raw):
        t.fail("the terminal never left line mode (stty -icanon) to read the key")

    pane = tmux.capture(session, colours=True) or ""
    with open(t.path("pane.txt"), "w") as f:
        f.write(pane)
    cursor = tmux.cursor(session)
    want_screen = expected_screen(on_screen)
    want, got = want_screen.rows(), captured_rows(pane)
    if want != got:
        t.fail("the screen differs ({n}: SGR colour of the text that follows)")
        t.say("\n".join(difflib.unified_diff(want, got, "want", "got", lineterm="")))
        show_pane(pane)
    if cursor != (want_screen.col, want_screen.row):
        want_cursor = (want_screen.col, want_screen.row)
        t.fail(
            f"cursor at column,row {cursor} (0-based), expected {want_cursor}, just behind the prompt"
        )

    tmux.send_keys(session, "x")
    if not eventually(lambda: os.path.exists(file("status"))):
        t.fail("still running 5 s after a key")
        return
    status = read(file("status")).strip()
    if status != "1":
        t.fail(f"exit status {status}, expected 1")
    before, after = read(file("modes.before")), read(file("modes.after"))
    if before != after:
        t.fail(f"terminal modes not restored: before {before.strip()}, after {after.strip()}")

    # The key is not shown; the screen stays, and one line on a row of its own says what to do.
    got_after = captured_rows(tmux.capture(session, colours=True) or "")
    if got_after != got + [CAUSE]:
        t.fail("the screen after the key is not the failure screen and the line on the cause")
        t.say("\n".join(difflib.unified_diff(got + [CAUSE], got_after, "want", "got", lineterm="")))

    if not on_screen:
        with open(file("stdout.txt"), "rb") as f:
            text = f.read()
        if text.replace(b"\r", b"") != b"\n" * 8:
            t.fail(f"standard output should hold 8 newlines, holds: {text!r}")


if __name__ == "__main__":
    main(
        "failure_screen",
        {
            "stdout-screen": lambda t, program: screen_case(t, program, on_screen=True),
            "stdout-file": lambda t, program: screen_case(t, program, on_screen=False),
        },
    )
