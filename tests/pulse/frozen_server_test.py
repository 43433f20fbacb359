#!/usr/bin/python3
"""The real program playing to a sound server that stops answering (a PulseAudio daemon of the
test's own, stopped with SIGSTOP). Either way the program must go on as if nothing had happened
(the reveal drawn on time) and end by itself after the About screen's countdown, with status 0,
while the server is still stopped.

Usage: frozen_server_test.py CASE PROGRAM
  tone  the server stops 0.4 s after Enter, in the middle of the reveal's high tone
  rest  the server stops 3 s after the window came, while the output rests after a silence,
        just before the Enter that would open it again
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import sys
import time

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need  # noqa: E402
from harness.sound import SOUND_TOOLS, start_sound  # noqa: E402
from harness.x import expect_window, start_x  # noqa: E402

TITLE = "Vellmora I"


def frozen(t, program):
    need(t.me, "Xvfb", "xdotool", "import", *SOUND_TOOLS["pulseaudio"])
    start_x(t)
    os.environ.pop("VELLMORA_VOLUME", None)
    sound = start_sound(t, "pulseaudio")
    process = t.start("program", [program], env={**os.environ, "SDL_AUDIODRIVER": "pulseaudio"})
    window = expect_window(t, process, TITLE)
    if t.case == "rest":
        time.sleep(3)
        sound.freeze()
        window.key("Return")
    else:
        window.key("Return")
        time.sleep(0.4)
        sound.freeze()
    time.sleep(1.6)
    picture = window.shot("reveal")
    ball = picture.pixel(122, 266) if picture is not None else "(no picture)"
    if ball != "ffffff":
        t.fail(f"the reveal's white ball is not there 2 s after Enter (#{ball})")
    window.key("x")
    # The About screen's 9 s, and the end.
    status = process.wait(13)
    if status is None:
        try:
            with open(f"/proc/{process.pid}/wchan") as f:
                where = f.read()
        except OSError:
            where = "?"
        t.fail(f"still running 13 s after x (in {where})")
        process.end()
        status = process.wait(0)
    if status != 0:
        t.fail(f"exit status {status}, not 0")
    if not sound.frozen():
        t.fail("the server did not stay stopped until the program had ended")
    if t.failures:
        t.say(process.logs())
        t.say(sound.logs())
    # The server is still stopped here: its stop continues it before it ends it.


main("pulse_frozen_server", {"tone": frozen, "rest": frozen})
