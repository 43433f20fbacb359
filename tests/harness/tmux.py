"""A tmux server of the test's own, on a socket in its scratch folder: a real terminal for the
program, typed into with send-keys and read with capture-pane."""

import contextlib
import os
import signal
import subprocess
import time


def eventually(check, tries=250, step=0.02):
    """Calls `check` every 20 ms until it is true, up to 250 times (5 s and what the calls take)."""
    for _ in range(tries - 1):
        if check():
            return True
        time.sleep(step)
    return bool(check())


class Tmux:
    """The server starts with the first pane (`open_pane`), with no status line and outside any
    tmux of the caller's; it ends, with its panes, on the way out."""

    def __init__(self, test):
        self.test = test
        self.socket = test.path("socket")
        self.conf = test.path("tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\n")
        self.env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        self.server_pid = None
        test.stack.callback(self.stop)

    def run(self, *args, check=False):
        """tmux ARGS on our server: its output, or None when it failed (or raises with check)."""
        done = subprocess.run(
            ["tmux", "-S", self.socket, "-f", self.conf, *args],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            env=self.env,
        )
        if done.returncode != 0:
            if check:
                raise RuntimeError(f"tmux {' '.join(args)}: {done.stderr.strip()}")
            return None
        return done.stdout

    def open_pane(self, name, command, width=80, height=25):
        """Opens session `name`: a pane of width x height cells running `command` (one string, as
        tmux gives it to the shell); returns the pane's terminal, or None when tmux did not start.
        """
        if (
            self.run("new-session", "-d", "-s", name, "-x", str(width), "-y", str(height), command)
            is None
        ):
            return None
        pid = self.run("display-message", "-p", "-t", name, "#{pid}")
        if pid and pid.strip().isdigit():
            self.server_pid = int(pid)
        return (self.run("display-message", "-p", "-t", name, "#{pane_tty}") or "").strip() or None

    def capture(self, target, colours=False):
        """The pane's screen as text, with its SGR codes when `colours`; None when it failed."""
        return self.run("capture-pane", "-p", *(["-e"] if colours else []), "-t", target)

    def cursor(self, target):
        """The cursor's column and row in the pane (0-based)."""
        out = self.run("display-message", "-p", "-t", target, "#{cursor_x} #{cursor_y}") or ""
        return tuple(int(n) for n in out.split()) if out.strip() else None

    def send_keys(self, target, *keys):
        self.run("send-keys", "-t", target, *keys)

    def stop(self):
        """Ends the server and its panes; by its PID when kill-server did not."""
        self.run("kill-server")
        if self.server_pid is not None:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and _running(self.server_pid):
                time.sleep(0.05)
            if _running(self.server_pid):
                with contextlib.suppress(ProcessLookupError, PermissionError):
                    os.kill(self.server_pid, signal.SIGKILL)


def _running(pid):
    """Whether process `pid` runs: not gone, nor a zombie its parent has yet to reap (the server
    is not our child: it daemonized)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False
