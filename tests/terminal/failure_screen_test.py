#!/usr/bin/python3
"""The program's failure screen, in a real terminal.

Started with no display in an 80x25 tmux pane, the program shows the coloured failure screen,
waits for one key, ends with status 1 and leaves the terminal's modes as it found them, with one
line below the screen on why there was no display. With standard output sent to a file, its
blank lines land there, and the console texts follow one another on the screen.

Stopped there with Ctrl+Z, the program gives its shell the terminal back as it was (modes and
colour), and takes its own modes again when it goes on in the foreground (`fg`), so that a key
still ends it with status 1; continued in the background (`bg`) it leaves the terminal to the
shell. In a background process group (under `timeout`, which runs it so) it is stopped when it
would take the terminal for its key, and SIGTERM then still ends it.

Usage: failure_screen_test.py CASE PROGRAM
  stdout-screen     standard output is the pane
  stdout-file       standard output goes to a file
  stop-fg-dash      Ctrl+Z, then fg, in dash: which leaves the terminal as a job left it
  stop-fg-bash      the same in bash: which puts its own modes back when a job stops
  stop-bg-fg-bash   Ctrl+Z, bg, then fg
  sigstop-fg-bash   SIGSTOP rather than Ctrl+Z, then fg, in bash
  background-term   under timeout, SIGTERM to timeout while the program is stopped
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import difflib
import os
import re
import contextlib
import shlex
import signal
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
PROMPT = "Press any key to halt:"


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


def in_line_mode(tty):
    """Whether the terminal reads by lines (stty icanon); None when stty cannot tell."""
    done = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return "-icanon" not in done.stdout.split()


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

    if not eventually(lambda: in_line_mode(tty) is False):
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


def process_state(pid):
    """The kernel's one-letter state of process `pid` ("T" stopped, "Z" ended), None when gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def colour_before(screen, marker):
    """The SGR foreground in force where `marker` is printed on the captured screen, from the
    codes before it in order: DEFAULT when none is set; None when the marker is not there."""
    if marker not in screen:
        return None
    colour = DEFAULT
    for m in SGR.finditer(screen.split(marker, 1)[0]):
        for part in (m.group(1) or "0").split(";"):
            code = int(part or "0")
            if code in (0, 39):
                colour = DEFAULT
            elif 30 <= code <= 37 or 90 <= code <= 97:
                colour = code
    return colour


class Program:
    """The program's PID, which the pane writes to ./pid just before the program runs in its
    place (a shell's `exec`); killed, should the case end with it still there (stopped, say)."""

    def __init__(self, t, folder):
        self.path = os.path.join(folder, "pid")
        t.stack.callback(self.kill)

    def pid(self):
        text = read(self.path)
        return int(text) if text and text.strip().isdigit() else None

    def kill(self):
        pid = self.pid()
        if pid is not None and process_state(pid) not in (None, "Z"):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)


def command_line(program):
    """The shell words that run `program` after writing its PID to ./pid."""
    return f"""sh -c 'echo $$ >pid; exec "$0"' {shlex.quote(program)}"""


# The interactive shells of the stop cases, with no start-up files and no line editor of their
# own, so that their terminal at the prompt is in the modes a command is given.
SHELLS = {
    "dash": ["dash", "-i"],
    "bash": ["bash", "--norc", "--noprofile", "--noediting", "-i"],
}
MARKER = ("colour-", "check")  # printed as one word; typed as two, so the typing does not match


def stop_case(t, program, shell, stop, continue_in_background):
    """The program stopped on the failure screen in an interactive shell of a pane, by Ctrl+Z
    or by a SIGSTOP, which it cannot see (bash puts its own modes back then), perhaps bg, then
    fg and a key. The terminal's modes are read from outside (stty -F) and as the shell gives
    them to a command (stty -g), before the program, while it is stopped, and once it has
    ended."""
    need(t.me, "tmux", "stty", SHELLS[shell][0])
    program = os.path.realpath(program)
    tmux = Tmux(t)
    no_desktop()
    session = t.case
    here = t.path("pane")
    os.mkdir(here)
    me = Program(t, here)

    def file(name):
        return os.path.join(here, name)

    def modes():
        done = subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else None

    def pane():
        return (tmux.capture(session, colours=True) or "").encode("unicode_escape").decode()

    def typed(line, then=None, what=None):
        """Types `line` and Enter into the pane; with `then`, waits for that file to be written
        whole (ending in a newline) and returns what it holds, or gives up."""
        tmux.send_keys(session, "-l", line)
        tmux.send_keys(session, "Enter")
        if then is None:
            return None
        if not eventually(lambda: (read(file(then)) or "").endswith("\n")):
            t.give_up(f"the shell did not run {what or line!r} within 5 s; the pane:\n{pane()}")
        return read(file(then)).strip()

    env = ["env", *(f"-u{name}" for name in DESKTOP_VARIABLES), "ENV=", "PS1=$ "]
    tty = tmux.open_pane(
        session, f"cd {shlex.quote(here)} && exec " + shlex.join(env + SHELLS[shell]), 80, 25
    )
    if tty is None:
        t.give_up("cannot start tmux")

    before = typed("stty -g >modes.before", "modes.before")
    outside_before = modes()
    typed(command_line(program))
    if not eventually(lambda: PROMPT in (tmux.capture(session) or "")):
        t.give_up(f'no "{PROMPT}" within 5 s; the pane:\n{pane()}')
    if not eventually(lambda: in_line_mode(tty) is False):
        t.give_up("the terminal never left line mode (stty -icanon) to read the key")
    raw = modes()
    pid = me.pid()

    if stop == "ctrl-z":
        tmux.send_keys(session, "C-z")
    else:
        os.kill(pid, signal.SIGSTOP)
    if not eventually(lambda: process_state(pid) in ("T", None)) or process_state(pid) != "T":
        gone = "; the pane has gone too" if tmux.capture(session) is None else ""
        t.give_up(f"not stopped after {stop} (state {process_state(pid)}){gone}")
    # The shell is at its prompt again: the terminal must be as it was before the program.
    if not eventually(lambda: modes() == outside_before):
        t.give_up(f"stopped, the terminal is left {modes()}, not as before {outside_before}")
    stopped = typed("stty -g >modes.stopped", "modes.stopped")
    if stopped != before:
        t.fail(f"the shell's modes while stopped {stopped}, not as before {before}")
    typed(f"printf '%s%s\\n' {' '.join(MARKER)}; echo >printed", "printed", "printf")
    colour = colour_before(tmux.capture(session, colours=True) or "", "".join(MARKER))
    if colour != DEFAULT and stop == "ctrl-z":
        t.fail(f"stopped, the shell writes in colour {colour}, not the terminal's own")

    if continue_in_background:
        typed("bg")
        if not eventually(lambda: process_state(pid) not in ("T", None)):
            t.give_up(f"still stopped 5 s after bg (state {process_state(pid)})")
        if modes() != outside_before:
            t.fail(f"continued in the background, the program took the terminal: {modes()}")
        in_bg = typed("stty -g >modes.bg", "modes.bg")
        if in_bg != before:
            t.fail(f"the shell's modes with the program in the background {in_bg}, not {before}")

    typed("fg; echo $? >status.tmp; stty -g >modes.after; mv status.tmp status")
    if not eventually(lambda: modes() == raw):
        t.give_up(f"after fg the terminal is {modes()}, not in the program's modes {raw} again")
    tmux.send_keys(session, "x")
    if not eventually(lambda: os.path.exists(file("status"))):
        t.give_up(
            f"still running 5 s after a key (state {process_state(pid)}); the pane:\n{pane()}"
        )
    status = read(file("status")).strip()
    if status != "1":
        t.fail(f"exit status {status}, expected 1")
    after = read(file("modes.after")).strip()
    if after != before:
        t.fail(f"terminal modes not restored at the end: before {before}, after {after}")
    print(f"failure screen  {t.case}: stopped and continued, status {status}")


def background_case(t, program):
    """In a process group of its own that does not have the terminal (`timeout` runs the program
    so), the program is stopped (SIGTTOU) when it sets the terminal's modes for its key; SIGTERM,
    which timeout passes on with a SIGCONT, must end it rather than stop it again."""
    need(t.me, "tmux", "stty", "timeout")
    program = os.path.realpath(program)
    tmux = Tmux(t)
    no_desktop()
    here = t.path("pane")
    os.mkdir(here)
    me = Program(t, here)

    def file(name):
        return os.path.join(here, name)

    with open(t.path("pane.sh"), "w") as f:
        f.write(
            f"unset {' '.join(DESKTOP_VARIABLES)}\n"
            f"cd {shlex.quote(here)} || exit\n"
            "stty -g >modes.before\n"
            f"timeout 600 {command_line(program)}\n"
            "echo $? >status.tmp\n"
            "stty -g >modes.after\n"
            f"printf '%s%s\\n' {' '.join(MARKER)}\n"
            "mv status.tmp status\n"
            "exec sleep 600\n"
        )
    if tmux.open_pane(t.case, "bash " + shlex.quote(t.path("pane.sh")), WIDTH, HEIGHT) is None:
        t.give_up("cannot start tmux")

    def pane():
        return (tmux.capture(t.case, colours=True) or "").encode("unicode_escape").decode()

    if not eventually(lambda: PROMPT in (tmux.capture(t.case) or "")):
        t.give_up(f'no "{PROMPT}" within 5 s; the pane:\n{pane()}')
    if not eventually(lambda: me.pid() is not None and process_state(me.pid()) == "T"):
        t.give_up("the program was not stopped for the terminal within 5 s")
    pid = me.pid()
    timeout = parent_of(pid)
    if timeout is None:
        t.give_up("the program's parent (timeout) is gone")
    os.kill(timeout, signal.SIGTERM)
    if not eventually(lambda: os.path.exists(file("status"))):
        t.give_up(f"still there 5 s after SIGTERM (state {process_state(pid)})")
    status = read(file("status")).strip()
    if status != str(128 + signal.SIGTERM):
        t.fail(f"exit status {status}, not {128 + signal.SIGTERM} (128 + SIGTERM)")
    before, after = read(file("modes.before")), read(file("modes.after"))
    if before != after:
        t.fail(f"terminal modes changed: before {before.strip()}, after {after.strip()}")
    colour = colour_before(tmux.capture(t.case, colours=True) or "", "".join(MARKER))
    if colour != DEFAULT:
        t.fail(f"the colour after the program is {colour}, not the terminal's own")
    print(f"failure screen  {t.case}: status {status}, terminal as before")


if __name__ == "__main__":
    main(
        "failure_screen",
        {
            "stdout-screen": lambda t, program: screen_case(t, program, on_screen=True),
            "stdout-file": lambda t, program: screen_case(t, program, on_screen=False),
            "stop-fg-dash": lambda t, program: stop_case(t, program, "dash", "ctrl-z", False),
            "stop-fg-bash": lambda t, program: stop_case(t, program, "bash", "ctrl-z", False),
            "stop-bg-fg-bash": lambda t, program: stop_case(t, program, "bash", "ctrl-z", True),
            "sigstop-fg-bash": lambda t, program: stop_case(t, program, "bash", "sigstop", False),
            "background-term": background_case,
        },
    )
