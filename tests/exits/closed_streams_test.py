#!/usr/bin/python3
"""The real program started with standard input, output or error closed (or all three), in a
real X window: it must run a whole session and end by itself with status 0, though it has
things to say on standard error (a bad VELLMORA_VOLUME, a screenshot that cannot be saved) and
no stream to say them on. A closed stream's number must not go to the X connection, whose
protocol the messages would then corrupt: the program would wait for ever for the server's
answer. Where standard error is open, what it had to say is there. And --help with standard
output closed says it could not write, and ends with 1.

Usage: closed_streams_test.py CASE PROGRAM
  stdin-closed, stdout-closed, stderr-closed, all-closed   a whole session so
  help-stdout-closed                                        --help, standard output closed
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
from harness import need  # noqa: E402
from harness.x import expect_window, start_x  # noqa: E402

# The streams each session case closes.
SESSIONS = {
    "stdin-closed": (0,),
    "stdout-closed": (1,),
    "stderr-closed": (2,),
    "all-closed": (0, 1, 2),
}


def closing(fds):
    """Closes `fds` in the child, after its streams were set to /dev/null and the files."""

    def close():
        for fd in fds:
            os.close(fd)

    return close


def read(t, name):
    try:
        with open(t.path(name), errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def session(t, program, fds):
    need(t.me, "Xvfb", "xdotool")
    start_x(t)
    # No pictures folder can be made under a file: the screenshot fails, with a message.
    open(t.path("not-a-folder"), "w").close()
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_PICTURES_DIR", "XDG_CONFIG_HOME")}
    env.update(HOME=t.path("not-a-folder", "home"), VELLMORA_VOLUME="abc", SDL_AUDIODRIVER="dummy")
    process = t.start(t.case, [program], env=env, preexec_fn=closing(fds))
    window = expect_window(t, process, common.TITLE, 10)
    window.key("ctrl+alt+s")
    time.sleep(0.3)
    window.key("Return")
    time.sleep(1.5)
    window.key("x")
    # The About screen counts 9 s; a program stuck on the X connection never ends.
    status, _ = common.await_end(t, process, 15, since="x")
    if status is None:
        return
    if status != 0:
        t.fail(f"exit status {status}, not 0")
    if 2 not in fds:
        said = read(t, f"{t.case}.err")
        if "VELLMORA_VOLUME" not in said:
            t.fail("the bad VELLMORA_VOLUME was not reported on standard error")
        if "no screenshot" not in said:
            t.fail("the failed screenshot was not reported on standard error")
    if t.failures:
        t.say(process.logs())


def help_case(t, program):
    process = t.start("help", [program, "--help"], preexec_fn=closing((1,)))
    status = process.wait(10)
    if status is None:
        t.give_up("--help with standard output closed: still running 10 s later", process)
    status = common.status_of(status)
    if status != 1:
        t.fail(f"--help with standard output closed: status {status}, not 1")
    if "cannot write to standard output" not in read(t, "help.err"):
        t.fail(f"--help with standard output closed: no message ({read(t, 'help.err').strip()})")


def case(fds):
    return lambda t, program: session(t, program, fds)


if __name__ == "__main__":
    cases = {name: case(fds) for name, fds in SESSIONS.items()}
    cases["help-stdout-closed"] = help_case
    common.main("exits_closed_streams", cases)
