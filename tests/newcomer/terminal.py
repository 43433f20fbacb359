"""A real terminal for a command, as a person's shell runs it: a 120 x 40 pane of a tmux server
of the test's own (harness.tmux), the command's standard input, output and error all that
terminal. Everything the terminal is sent is kept in terminal.log in the scratch folder; the
command's status goes to `status` there when it ends. The server, and what runs in it, end on
the way out."""

import hashlib
import os
import re
import shlex
import subprocess
import time

from harness.tmux import Tmux

SESSION = "terminal"
WIDTH, HEIGHT = 120, 40

# Run by the pane: waits until the log is being written, runs the command (not through a
# shell) outside any tmux, writes its status, and says it in a last line of the terminal.
PANE = """
work=$1
shift
until [ -e "$work/go" ]; do sleep 0.05; done
env -u TMUX -u TMUX_PANE "$@"
status=$?
echo "$status" >"$work/status"
printf "\\n[in_terminal: exit status %s]\\n" "$status"
"""
LAST_LINE = "[in_terminal: exit status"

# What a terminal is sent besides text: control sequences (colours, modes), operating system
# commands (titles), character set choices, and the short escapes.
ESCAPES = [
    re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]"),
    re.compile(r"\x1b\][^\x07]*(\x07|\x1b\\)"),
    re.compile(r"\x1b[()][0-9A-Za-z]"),
    re.compile(r"\x1b[78DEMc=>]"),
]


class Terminal:
    def __init__(self, test):
        self.test = test
        self.tmux = Tmux(test)
        self.log_path = test.path("terminal.log")
        self.status_path = test.path("status")
        self.pid = None
        self._screen_seen, self._screen_since = None, time.monotonic()

    def open(self, argv, env=()):
        """Opens the terminal running `argv`, with the variables of `env` (NAME=VALUE) added;
        returns False when tmux did not start. The command starts once the log is written."""
        for name in ("go", "status"):
            if os.path.exists(self.test.path(name)):
                os.remove(self.test.path(name))
        extra = [arg for pair in env for arg in ("-e", pair)]
        size = ["-x", str(WIDTH), "-y", str(HEIGHT)]
        pane = ["bash", "-c", PANE, "in_terminal", self.test.work, *argv]
        if self.tmux.run("new-session", "-d", "-s", SESSION, *size, *extra, "--", *pane) is None:
            return False
        pid = self.tmux.run("display-message", "-p", "-t", SESSION, "#{pid}")
        if pid and pid.strip().isdigit():
            self.tmux.server_pid = int(pid)
        # pipe-pane's command is a shell's: the log's path goes to it quoted.
        if (
            self.tmux.run("pipe-pane", "-t", SESSION, "-o", "cat >>" + shlex.quote(self.log_path))
            is None
        ):
            return False
        pane_pid = (
            self.tmux.run("display-message", "-p", "-t", SESSION, "#{pane_pid}") or ""
        ).strip()
        if not pane_pid.isdigit():
            return False
        self.pid = int(pane_pid)
        with open(self.test.path("go"), "w"):
            pass
        return True

    def alive(self):
        """Whether the pane's process still runs (for harness.x.await_window)."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (OSError, TypeError):
            return False

    def type(self, line):
        """Types `line` into the terminal, then Enter, as a person would."""
        self.tmux.send_keys(SESSION, "-l", "--", line)
        self.tmux.send_keys(SESSION, "Enter")

    def status(self):
        """The command's exit status once it has ended, else None."""
        try:
            with open(self.status_path) as f:
                text = f.read().strip()
        except OSError:
            return None
        return int(text) if text else None

    def tty(self):
        """The pane's terminal device, or None once the pane has gone."""
        out = self.tmux.run("display-message", "-p", "-t", SESSION, "#{pane_tty}")
        return out.strip() or None if out else None

    def screen(self):
        """What the terminal shows now, lines wrapped at its edge joined, without the empty lines
        below the last one written."""
        # Read as bytes: a program may write anything to the terminal.
        done = subprocess.run(
            [
                "tmux",
                "-S",
                self.tmux.socket,
                "-f",
                self.tmux.conf,
                "capture-pane",
                "-p",
                "-J",
                "-t",
                SESSION,
            ],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            env=self.tmux.env,
        )
        text = done.stdout.decode(errors="replace") if done.returncode == 0 else ""
        lines = text.split("\n")
        while lines and not lines[-1].strip():
            lines.pop()
        return "\n".join(lines)

    def unchanged_for(self):
        """Seconds since the screen last changed, as seen by the calls to this."""
        digest = hashlib.sha256(self.screen().encode()).digest()
        if digest != self._screen_seen:
            self._screen_seen, self._screen_since = digest, time.monotonic()
        return time.monotonic() - self._screen_since

    def log_lines(self):
        """What the terminal was sent, as text: without the carriage returns of its line ends
        and the escape sequences."""
        try:
            with open(self.log_path, errors="replace", newline="\n") as f:
                raw = f.read()
        except OSError:
            return []
        lines = raw.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        out = []
        for line in lines:
            if line.endswith("\r"):
                line = line[:-1]
            for escape in ESCAPES:
                line = escape.sub("", line)
            out.append(line)
        return out

    def log(self):
        return "".join(line + "\n" for line in self.log_lines())

    def log_complete(self):
        """Whether the log has the pane's last line, written after the command's end."""
        try:
            with open(self.log_path, "rb") as f:
                return any(line.startswith(LAST_LINE.encode()) for line in f)
        except OSError:
            return False
