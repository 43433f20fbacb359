#!/usr/bin/python3
"""The real program as a native Wayland client (SDL_VIDEODRIVER=wayland, no X display at all) on
a real Weston, which runs on its X11 backend inside an Xvfb of our own: the program's window is
looked at in the Xvfb's picture of Weston's output, and driven with xdotool's keys and clicks,
which reach it through Weston's seat.

Usage: wayland_test.py CASE PROGRAM WAYLAND_SCREEN
  session  a whole session (Enter, T, Enter, X, the About screen ending the program by itself),
           in a window with the frame libdecor draws
  close    the title bar's close button ends the program at once
  lost     Weston killed mid-session: the program ends with status 1 and says why, and nothing
           of the desktop is left
WAYLAND_SCREEN finds the try screen in Weston's output (tests/wayland/wayland_screen.c).
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import sys

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need, wait_until  # noqa: E402
from harness.weston import BACKGROUND, TOOLS, start_weston  # noqa: E402
from harness.x import await_exit, start_x, xdotool  # noqa: E402

# How long the program may take to show what a step leads to, on a busy machine.
SHOW_LIMIT = 5


class Client:
    """The program as a Wayland client of `weston`, and where its try screen is in Weston's
    output: `sx`, `sy` (its top-left corner), `bar_rows` and `bar_colour` (the band right above
    it: see wayland_screen.c)."""

    def __init__(self, t, weston, finder, program):
        self.t, self.weston, self.finder = t, weston, finder
        # No sound card is needed, nor wanted: the program must run silently without one.
        env = weston.client_env(SDL_AUDIODRIVER="dummy")
        self.process = t.start(t.case, [program], env=env)
        self.sx = self.sy = self.bar_rows = self.bar_colour = None
        if wait_until(self.find, 10, watched=(self.process,)):
            return
        weston.shot(f"{t.case}-no-screen")
        if self.process.alive():
            t.give_up("no try screen in Weston's output within 10 s", self.process)
        status = self.process.wait(0)
        t.give_up(
            f"the program ended (status {status}) without showing its try screen", self.process
        )

    def find(self):
        """Whether the try screen is in Weston's output; updates where it is if it is."""
        found = self.weston.find_screen(self.finder, errors=self.t.path("finder.err"))
        if found is None:
            return False
        self.sx, self.sy, self.bar_rows, self.bar_colour = found
        return True

    def has_title_bar(self):
        """The window's title bar, which libdecor draws as the window gains the focus, a moment
        after its first frame: a band of one colour, not the desktop's, at least 16 rows high
        right above the screen."""
        self.find()
        return self.bar_rows >= 16 and self.bar_colour != BACKGROUND

    def await_title_bar(self):
        return wait_until(self.has_title_bar, SHOW_LIMIT)

    def await_pixel(self, x, y, want):
        """Whether (x, y) of the program's screen comes to show colour `want`."""
        return wait_until(lambda: self.weston.pixel(self.sx + x, self.sy + y) == want, SHOW_LIMIT)


def key(name):
    """A key through the X server to Weston's window, which has the X focus, and from Weston to
    the program's window, which has Weston's keyboard focus."""
    xdotool("key", name)


def setup(t, program, finder):
    """Our X server, a Weston in it, and the program on that Weston, its try screen shown."""
    need(t.me, "Xvfb", *TOOLS)
    start_x(t)
    weston = start_weston(t)
    return weston, Client(t, weston, finder, program)


def session(t, program, finder):
    weston, client = setup(t, program, finder)
    # The frame libdecor draws: a title bar right above the screen, not the desktop. Without its
    # plugin, libdecor says so and the window has no frame at all.
    with open(t.path("session.err"), errors="replace") as f:
        if "No plugins found" in f.read():
            t.fail("libdecor found no plugin to draw the window's frame with")
    if not client.await_title_bar():
        weston.shot("frame")
        t.fail(
            f"no title bar above the screen (a band of {client.bar_rows} rows of #{client.bar_colour})"
        )

    steps = (
        ("Return", 122, 266, "ffffff", "Enter did not reveal the symbol in the white ball"),
        ("t", 600, 400, "ffffff", "T did not start another try"),
        ("Return", 122, 266, "ffffff", "Enter did not select the ball again"),
        ("x", 5, 5, "aaaaaa", "X did not lead to the About screen"),
    )
    for name, x, y, want, failure in steps:
        key(name)
        if not client.await_pixel(x, y, want):
            weston.shot(f"after-{name}")
            t.fail(failure)
    # The About screen counts down nine seconds, then the program ends by itself.
    status = await_exit(t, client.process, 15)
    if status is not None and status != 0:
        t.fail(f"exit status {status}, not 0")
    if t.failures:
        t.say(client.process.logs())


def close(t, program, finder):
    weston, client = setup(t, program, finder)
    if not client.await_title_bar():
        weston.shot("frame")
        t.give_up("no title bar above the screen", client.process)
    # The close button is the last of the title bar's buttons, at its right end.
    weston.window.click(client.sx + 640 - 16, client.sy - client.bar_rows // 2)
    status = await_exit(t, client.process, 5)
    if status is not None and status != 0:
        t.fail(f"exit status {status}, not 0")
        t.say(client.process.logs())


def lost(t, program, finder):
    weston, client = setup(t, program, finder)
    key("Return")
    if not client.await_pixel(122, 266, "ffffff"):
        t.fail("Enter did not reveal the symbol")
    weston.kill()
    status = await_exit(t, client.process, 5)
    if status is not None:
        # Ended by the program itself, not by a signal, and not as a success.
        if status < 0:
            t.fail(f"ended by signal {-status}")
        elif status != 1:
            t.fail(f"ended with status {status}, not 1")
        with open(t.path("lost.err"), errors="replace") as f:
            if not any(line.startswith("vellmora: lost the Wayland display") for line in f):
                t.fail("no line on standard error says the display was lost")
        if t.failures:
            t.say(client.process.logs())
    # Weston's helper ends too, having lost its compositor: nothing of the desktop is left.
    if not wait_until(weston.gone, 5):
        t.fail(f"Weston's processes still run 5 s later: {' '.join(map(str, weston.members()))}")


main(
    "wayland",
    {"session": session, "close": close, "lost": lost},
    kept="screenshots and logs kept in",
)
