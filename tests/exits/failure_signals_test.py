#!/usr/bin/python3
"""Ways out of the failure screen's wait for a key. Started with no display in a tmux pane, the
program shows the failure screen and waits for a key with the terminal in raw mode; then
SIGINT, SIGTERM or SIGHUP ends it as killed by that signal (status 128 + n), and the terminal
is left as it was: the same modes (stty -g) and the terminal's own colour for what follows. Its
terminal going away (the pane closed) ends it too; and with no terminal at all to wait on, it
does not wait.

Usage: failure_signals_test.py CASE PROGRAM
  SIGINT, SIGTERM, SIGHUP  that signal during the wait
  hang-up                  the pane closed during the wait
  no-terminal              no display and no terminal at all (a service, a cron job)
Exit status 0 passed, 1 failed, 77 skipped (tmux missing).
"""

import contextlib
import os
import re
import shlex
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
from harness import DESKTOP_VARIABLES, need, no_desktop  # noqa: E402
from harness.tmux import Tmux, eventually  # noqa: E402

PROMPT = "Press any key to halt:"
# Printed by the pane's shell once the program has ended, in whatever colour is then in force.
MARKER = "after the program"
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def colour_at_marker(screen):
    """The foreground colour in force where the marker was printed, from the SGR codes that
    `tmux capture-pane -e` wrote before it, taken in order: "default" when none is set."""
    if MARKER not in screen:
        return "no marker"
    colour = "default"
    for m in SGR.finditer(screen.split(MARKER, 1)[0]):
        for part in (m.group(1) or "0").split(";"):
            code = int(part or "0")
            if code in (0, 39):
                colour = "default"
            elif 30 <= code <= 37 or 90 <= code <= 97:
                colour = str(code)
    return colour


def gone(pid):
    """Whether process `pid` has ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


class Pane:
    """The program in the foreground of a tmux pane of our own, started by the pane's shell as a
    person's would, every signal at its default; its PID (written just before it runs) in
    ./pid. `after` is what the shell runs once it has ended."""

    def __init__(self, t, program, after=""):
        self.t, self.session = t, t.case
        self.tmux = Tmux(t)
        self.folder = t.path("pane")
        os.mkdir(self.folder)
        # Should the case end early, the program goes before our tmux server.
        t.stack.callback(self.kill_program)
        script = t.path("pane.sh")
        with open(script, "w") as f:
            f.write(
                f"unset {' '.join(DESKTOP_VARIABLES)}\n"
                f"cd {shlex.quote(self.folder)} || exit\n"
                "stty -g >modes.before\n"
                f"""env --default-signal sh -c 'echo $$ >pid; exec "$0"' {shlex.quote(program)}\n"""
                f"{after}"
            )
        self.tty = self.tmux.open_pane(self.session, "bash " + shlex.quote(script))
        if self.tty is None:
            t.give_up("cannot start tmux")

    def file(self, name):
        return os.path.join(self.folder, name)

    def pid(self):
        text = read(self.file("pid"))
        return int(text) if text and text.strip().isdigit() else None

    def kill_program(self):
        pid = self.pid()
        if pid is not None and not gone(pid):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)

    def await_key_wait(self):
        """Gives the case up unless the failure screen comes to wait for its key: the prompt
        shown and the terminal out of line mode, each within 5 s."""
        if not eventually(lambda: PROMPT in (self.tmux.capture(self.session) or "")):
            screen = (
                (self.tmux.capture(self.session, colours=True) or "")
                .encode("unicode_escape")
                .decode()
            )
            self.t.give_up(f'no "{PROMPT}" within 5 s; the pane:\n{screen}')

        def raw():
            done = subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True, text=True)
            return done.returncode == 0 and "-icanon" in done.stdout.split()

        if not eventually(raw) or self.pid() is None:
            self.t.give_up("the terminal never left line mode to wait for the key")


def signal_case(t, program, name):
    need(t.me, "tmux", "stty")
    no_desktop()
    sig = signal.Signals[name]
    pane = Pane(
        t,
        program,
        "echo $? >status.tmp\n"
        "stty -g >modes.after\n"
        f"printf '%s' {shlex.quote(MARKER)}\n"
        "mv status.tmp status\n"
        "exec sleep 600\n",
    )
    pane.await_key_wait()
    sent = time.monotonic()
    os.kill(pane.pid(), sig)
    if not eventually(lambda: os.path.exists(pane.file("status"))):
        t.give_up(f"still running 5 s after {name}")
    took = (time.monotonic() - sent) * 1000
    status = int(read(pane.file("status")))
    if status != 128 + sig:
        t.fail(f"exit status {status}, not {128 + sig} (128 + {name})")
    before, after = read(pane.file("modes.before")), read(pane.file("modes.after"))
    if before != after:
        t.fail(
            f"terminal modes not restored: before {before.strip()}, after {(after or '').strip()}"
        )
    screen = pane.tmux.capture(pane.session, colours=True) or ""
    colour = colour_at_marker(screen)
    if colour != "default":
        t.fail(f"the colour after the program is {colour}, not the terminal's own")
        t.say(screen.encode("unicode_escape").decode().replace("\\n", "\n"))
    print(
        f"failure screen  {name:7} status {status:3}  modes restored, colour {colour}; over within {took:.0f} ms"
    )


def hang_up(t, program):
    """The pane closed under the waiting program: its terminal hangs up, and the program must go
    rather than wait on a terminal that is no more."""
    need(t.me, "tmux", "stty")
    no_desktop()
    pane = Pane(t, program)
    pane.await_key_wait()
    pid = pane.pid()
    pane.tmux.run("kill-session", "-t", pane.session)
    # Not our child: watched until it is gone.
    if not eventually(lambda: gone(pid)):
        t.give_up("still running 5 s after its terminal went away")
    print("failure screen  hang-up   gone with its terminal")


def no_terminal(t, program):
    """No display and no terminal at all: the screen goes to the streams it has, no key can
    come, and the program ends at once with the failure's status."""
    no_desktop()
    process = t.start("program", [program], start_new_session=True)
    status = process.wait(5)
    if status is None:
        t.give_up("still waiting 5 s later, with no terminal to read a key from")
    status = common.status_of(status)
    if status != 1:
        t.fail(f"exit status {status}, not 1")
    if PROMPT not in (read(t.path("program.err")) or ""):
        t.fail("no failure screen on standard error")
        t.say(process.logs())
    print(f"failure screen  no tty    status {status} at once")


def case(name):
    return lambda t, program: signal_case(t, os.path.realpath(program), name)


if __name__ == "__main__":
    cases = {name: case(name) for name in ("SIGINT", "SIGTERM", "SIGHUP")}
    cases["hang-up"] = lambda t, program: hang_up(t, os.path.realpath(program))
    cases["no-terminal"] = no_terminal
    common.main("exits_failure_signals", cases)
