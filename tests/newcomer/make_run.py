#!/usr/bin/python3
"""What a newcomer types first, checked as typed: `make run` in the source folder, under an X
server of our own, then a whole session through the real window (Enter, X, the About screen
counting down), and make must end with status 0 within the countdown's time. The build that
`make run` makes first may take minutes; the session is timed from the window on.

Usage: tests/newcomer/make_run.py [SOURCE_DIR]
  Run it without CI set (env -u CI), as a newcomer would: make then builds the dev preset.
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from common import run  # noqa: E402
from session import play_session  # noqa: E402

from harness import GiveUp, need  # noqa: E402
from harness.x import Window, await_window, start_x  # noqa: E402

ME = "make_run.py"
TITLE = "Vellmora I"


def tail(path, lines=20):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def make_run(t, source_dir):
    need(ME, "Xvfb", "xdotool", "import", "make")

    def fail(message):
        """Fails with make's last lines, and ends the run."""
        t.fail(message)
        for stream, label in (("out", "output"), ("err", "error")):
            t.say(f"--- make run: standard {label} (last 20 lines)")
            sys.stdout.write(tail(t.path(f"make.{stream}")))
        t.say("---")
        raise GiveUp()

    if not os.path.isdir(source_dir):
        t.give_up(f"no folder {source_dir}")
    start_x(t)
    print(f"{ME}: make run on {os.environ['DISPLAY']} in {source_dir}", flush=True)
    make = t.start("make", ["make", "run"], cwd=source_dir, start_new_session=True)

    # The build first: up to 20 minutes for the window to appear.
    wid = await_window(make, TITLE, 1200)
    if wid is None:
        if make.alive():
            fail(f'no window named "{TITLE}" within 20 minutes')
        fail(f"make run ended with status {make.wait(0)} and no window")

    failure = play_session(Window(t, wid))
    if failure:
        fail(failure)
    x_pressed = time.monotonic()

    # The About screen counts down nine seconds, then the program ends, and make with it.
    status = make.wait(15)
    took = int(time.monotonic() - x_pressed)
    if status is None:
        fail(f"make run still running {took} s after X")
    if status != 0:
        fail(f"make run ended with status {status}, not 0")
    print(
        f"{ME}: passed (a whole session; make run ended with status 0, {took} s after X)",
        flush=True,
    )


if __name__ == "__main__":
    source = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
    run(ME, "make-run", lambda t: make_run(t, source))
