#!/usr/bin/python3
"""Runs a command in a real terminal, as a person's shell runs it: a pseudo-terminal of a tmux
server of our own (a socket in our scratch folder), the command's standard input, output and
error all that terminal, as the user who called us. Ends with the command's status. Everything
the terminal showed is kept in a log and printed at the end. Past the time limit the command is
ended and we fail, showing what the terminal shows then (a command waiting for a key waits there
forever). The tmux server and what runs in it end on every way out.

Usage: tests/newcomer/in_terminal.py [--limit SECONDS] COMMAND [ARG...]
  --limit  the time limit, 3600 s by default
Exit status: the command's; 1 when it did not end in time (or the terminal did not start).
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from common import run  # noqa: E402
from terminal import Terminal  # noqa: E402

from harness import need, wait_until  # noqa: E402

ME = "in_terminal.py"


def in_terminal(t, limit, argv):
    need(ME, "tmux")
    terminal = Terminal(t)
    if not terminal.open(argv):
        t.give_up("cannot start tmux")
    command = " ".join(argv)
    print(f"{ME}: {command} in a terminal of its own (at most {limit} s)", flush=True)
    started = time.monotonic()
    if not wait_until(lambda: terminal.status() is not None, limit, step=0.2):
        sys.stdout.write(terminal.log())
        t.fail(f"{command} did not end within {limit} s; the terminal shows:")
        t.say(terminal.screen())
        return 1
    status = terminal.status()
    # Its last line in the log too, so that the log is whole.
    wait_until(terminal.log_complete, 10)
    sys.stdout.write(terminal.log())
    print(
        f"{ME}: {command} ended with status {status} after {int(time.monotonic() - started)} s",
        flush=True,
    )
    return status


if __name__ == "__main__":
    args = sys.argv[1:]
    limit = "3600"
    if args[:1] == ["--limit"]:
        limit, args = (args[1], args[2:]) if len(args) >= 2 else ("", [])
    if not args or not limit.isascii() or not limit.isdigit():
        print("usage: in_terminal.py [--limit SECONDS] COMMAND [ARG...]", file=sys.stderr)
        sys.exit(2)
    run(
        ME,
        "in-terminal",
        lambda t: in_terminal(t, int(limit), args),
        kept="the terminal's log is kept in",
    )
