#!/usr/bin/python3
"""The real program in a real X window (Xvfb), looked at and driven as a person would.

Usage: window_test.py CASE PROGRAM CLOSE_REQUEST
  session    a whole session at scale 1: ball, T, Enter, X, the About screen ending the program
  letterbox  clicks land on the picture in a letterboxed window; the close button mid-tone
  fit        clicks land on the picture when it fits the window, between whole scales
  close      the window's close button ends the program at once
  eight-bit  a whole session on an 8-bit display, its colours a colour map, in the 16 colours
  small-WxH  a whole session on a screen of WxH pixels, smaller than the picture: the window on
             it, all of the picture to be seen and clicked
CLOSE_REQUEST sends a window the message a window manager's close button sends.
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import subprocess
import sys
import time

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need  # noqa: E402
from harness.x import (  # noqa: E402
    Window,
    await_exit,
    await_picture,
    expect_window,
    start_x,
    visible_windows,
)

TITLE = "Vellmora I"


def try_screen_problems(picture):
    """What is wrong with the try screen as drawn at scale 1: a list of lines, empty if nothing."""
    problems = []
    spots = (
        (600, 400, "ffffff", "background"),
        (5, 5, "ffffff", "background"),
        (9, 166, "aa0000", "the ball's rim"),
    )
    for x, y, want, what in spots:
        got = picture.pixel(x, y)
        if got != want:
            problems.append(f"  ({x}, {y}), {what}: #{got}, not #{want}")
    # Inside the ball: the slash pattern, blue on black.
    inside = sorted(set(picture.colours(118, 162, 8, 8)))
    if inside != ["000000", "0000aa"]:
        problems.append(
            f"  ball at (118..125, 162..169): colours {' '.join(inside)}, not the blue/black slashes"
        )
    text = picture.colours(30, 329, 610, 8)
    if "aa0000" not in text:
        common = sorted({c: text.count(c) for c in set(text)}.items(), key=lambda kv: -kv[1])[:5]
        problems.append(f"  rows 329..336 from x 30: no red text; colours there: {common}")
    return problems


def setup(t, program, *options, size=(1024, 768), depth=24):
    """Our X server (its screen `size` pixels of `depth` bits), no sound card (the program must
    run silently without one), the program started with `options`, and its window."""
    need(t.me, "Xvfb", "xdotool", "import")
    start_x(t, size, depth)
    os.environ["SDL_AUDIODRIVER"] = "dummy"
    process = t.start(t.case, [program, *options])
    return process, expect_window(t, process, TITLE)


def expect_pixel(t, picture, name, x, y, want, what):
    got = picture.pixel(x, y)
    if got != want:
        t.fail(f"{name}: ({x}, {y}), {what}: #{got}, not #{want}")


def session(t, program, _close_request):
    process, window = setup(t, program)
    geometry = window.geometry()
    if geometry != "640x480":
        t.fail(f"window is {geometry}, not 640x480 (scale 1)")
    time.sleep(0.3)
    problems = try_screen_problems(window.shot("try1"))
    if problems:
        t.fail("try screen:\n" + "\n".join(problems))

    # Just outside the selection circle (x = 8 on the centre row): nothing happens.
    window.click(8, 166)
    time.sleep(0.5)
    if not process.alive():
        t.fail("a click just outside the ball ended the program")
    expect_pixel(t, window.shot("outside"), "outside", 600, 400, "ffffff", "still the try screen")

    # On the ball: the reveal, the giant symbol in a white ball on the blue slashes.
    window.click(122, 166)
    if window.await_pixel("reveal1", 122, 266, "ffffff", 3):
        time.sleep(0.2)
        corner = window.shot("reveal1").pixel(2, 2)
        if corner not in ("0000aa", "000000"):
            t.fail(f"reveal background #{corner} is not the slashes")
    else:
        t.fail("no reveal after a click on the ball")

    # The pointer away from the labels, then T: a fresh try screen.
    window.move(600, 20)
    window.key("t")
    if window.await_pixel("try2", 600, 400, "ffffff", 3):
        time.sleep(0.2)
        problems = try_screen_problems(window.shot("try2"))
        if problems:
            t.fail("second try screen:\n" + "\n".join(problems))
    else:
        t.fail("T did not start another try")

    # Enter selects the ball wherever the pointer is; then X leads to the About screen.
    window.key("Return")
    if not window.await_pixel("reveal2", 122, 266, "ffffff", 3):
        t.fail("Enter did not select the ball")
    time.sleep(0.2)
    window.key("x")
    x_pressed = time.monotonic()
    about = window.await_pixel("about", 5, 5, "aaaaaa", 2)
    if about:
        expect_pixel(t, about, "about", 300, 200, "ffffff", "the About panel")
    else:
        t.fail("X did not lead to the About screen")
    status = await_exit(t, process, 15)
    if status is not None:
        took = time.monotonic() - x_pressed
        if status != 0:
            t.fail(f"exit status {status}, not 0")
        if not 8.5 < took < 11.5:
            t.fail(f"the About screen lasted {took:.2f} s, not about 9")
        if visible_windows(TITLE, only_visible=False):
            t.fail("the window is still there")


def letterbox(t, program, close_request):
    process, window = setup(t, program)
    # Still scale 1, the picture in the middle: (180, 110) from the window's corner.
    window.resize(1000, 700)
    time.sleep(0.3)
    window.click(180 + 8, 110 + 166)
    time.sleep(0.5)
    if not process.alive():
        t.fail("a click just outside the ball ended the program")
    window.click(180 + 122, 110 + 166)
    # The high tone lasts 900 ms from the white ball on: close the window then.
    if window.await_pixel("letterbox", 180 + 122, 110 + 266, "ffffff", 3):
        if subprocess.run([close_request, window.id], capture_output=True).returncode != 0:
            t.fail("could not send the close request")
        status = await_exit(t, process, 2)
        if status is not None and status != 0:
            t.fail(f"exit status {status}, not 0")
    else:
        t.fail("no reveal after a click on the ball")
        t.say(process.logs())


def fit(t, program, _close_request):
    process, window = setup(t, program, "--scale", "fit")
    # 933x700 from (33, 0): a PC pixel is 933/640 window pixels across, 700/480 down.
    window.resize(1000, 700)
    time.sleep(0.3)

    def at(x, y):
        return int(33 + (x + 0.5) * 933 / 640), int((y + 0.5) * 700 / 480)

    window.click(*at(8, 166))
    time.sleep(0.5)
    if not process.alive():
        t.fail("a click just outside the ball ended the program")
    corner = window.shot("fit-try").pixel(900, 600)
    if corner != "ffffff":
        t.fail(f"(900, 600) is #{corner}, not the try screen's white")
    window.click(*at(122, 166))
    if not window.await_pixel("fit-reveal", *at(122, 266), "ffffff", 3):
        t.fail("no reveal after a click on the ball")
        t.say(process.logs())


def close(t, program, close_request):
    process, window = setup(t, program)
    if subprocess.run([close_request, window.id], capture_output=True).returncode != 0:
        t.fail("could not send the close request")
    status = await_exit(t, process, 5)
    if status is not None and status != 0:
        t.fail(f"exit status {status}, not 0")
        t.say(process.logs())


class OnScreen:
    """The picture in a window as the X server shows it on its screen (not the window's own
    contents, which a colour map not installed or a part off the screen would not change), read
    in PC pixels: `picture` is where in the window it is drawn, (x, y, width, height)."""

    def __init__(self, t, window, picture):
        self.t, self.window, self.picture = t, window, picture
        self.root = Window(t, "root")

    def at(self, x, y):
        """The window pixel over the middle of PC pixel (x, y)."""
        px, py, pw, ph = self.picture
        return px + int((x + 0.5) * pw / 640), py + int((y + 0.5) * ph / 480)

    def shot(self, name):
        """The screen now, read at PC pixels (a Picture's pixel and colours); None if it could
        not be taken."""
        whole = self.root.shot(name)
        if whole is None:
            return None
        wx, wy, _, _ = self.window.placement()
        view = self

        class Seen:
            def pixel(self, x, y):
                sx, sy = view.at(x, y)
                return whole.pixel(wx + sx, wy + sy)

            def colours(self, x, y, w, h):
                return [self.pixel(x + dx, y + dy) for dy in range(h) for dx in range(w)]

        return Seen()

    def await_pixel(self, name, x, y, want, limit):
        """The screen once PC pixel (x, y) shows `want`, looked at every 0.1 s for at most
        `limit` s; None if it never did."""
        return await_picture(self.shot, name, x, y, want, limit)

    def click(self, x, y):
        self.window.click(*self.at(x, y))


def play_by_clicks(t, process, view, exact):
    """A whole session by the mouse alone: beside the ball, on it, Try again, on it again, Exit,
    and the About screen ending the program. With `exact`, the try screen at scale 1, colour by
    colour; else its large areas (a picture smaller than the screen mixes the small ones)."""
    seen = view.shot("try1")
    if seen is None:
        t.give_up("no picture of the screen could be taken", process)
    problems = try_screen_problems(seen) if exact else []
    if not exact:
        for x, y, want, what in (
            (600, 400, "ffffff", "background"),
            (5, 5, "ffffff", "background"),
        ):
            if seen.pixel(x, y) != want:
                problems.append(f"  ({x}, {y}), {what}: #{seen.pixel(x, y)}, not #{want}")
        if seen.pixel(122, 166) == "ffffff":
            problems.append("  the ball's middle (122, 166) is white")
    if problems:
        t.fail("try screen:\n" + "\n".join(problems))

    # Beside the ball; a picture smaller than the screen has no window pixel over x = 8 alone.
    view.click(8 if exact else 3, 166)
    time.sleep(0.5)
    if not process.alive():
        t.give_up("a click just outside the ball ended the program", process)
    if view.shot("outside").pixel(600, 400) != "ffffff":
        t.fail("a click just outside the ball left the try screen")
    for round in (1, 2):
        view.click(122, 166)
        if not view.await_pixel(f"reveal{round}", 122, 266, "ffffff", 3):
            t.give_up(f"no reveal after click {round} on the ball", process)
        # The labels answer once the bar is up, about a second after the reveal.
        time.sleep(1.5)
        if round == 1:
            view.click(100, 355)
            if not view.await_pixel("try2", 600, 400, "ffffff", 3):
                t.give_up("a click on Try again did not start another try", process)
            time.sleep(0.3)
    view.click(370, 350)
    if not view.await_pixel("about", 5, 5, "aaaaaa", 3):
        t.give_up("a click on Exit did not lead to the About screen", process)
    status = await_exit(t, process, 15)
    if status is not None and status != 0:
        t.fail(f"exit status {status}, not 0")


def eight_bit(t, program, _close_request):
    process, window = setup(t, program, depth=8)
    geometry = window.geometry()
    if geometry != "640x480":
        t.fail(f"window is {geometry}, not 640x480 (scale 1)")
    time.sleep(0.3)
    play_by_clicks(t, process, OnScreen(t, window, (0, 0, 640, 480)), exact=True)


def small(t, program, _close_request, width, height):
    process, window = setup(t, program, size=(width, height))
    time.sleep(0.3)
    placement = window.placement()
    if placement is None:
        t.give_up("the window's place could not be read", process)
    x, y, w, h = placement
    if x < 0 or y < 0 or x + w > width or y + h > height:
        t.give_up(
            f"the window, {w}x{h} at ({x}, {y}), is not all on the {width}x{height} screen",
            process,
        )
    # As large as fits, at 4:3: the picture is then all of the window.
    want = min(width, height * 4 // 3), min(height, width * 3 // 4)
    if abs(w - want[0]) > 1 or abs(h - want[1]) > 1:
        t.fail(f"the window is {w}x{h}, not {want[0]}x{want[1]}, the largest 4:3 that fits")
    pw, ph = min(w, h * 4 // 3), min(h, w * 3 // 4)
    view = OnScreen(t, window, ((w - pw) // 2, (h - ph) // 2, pw, ph))
    play_by_clicks(t, process, view, exact=False)


def small_case(width, height):
    return lambda t, program, close_request: small(t, program, close_request, width, height)


if __name__ == "__main__":
    cases = {"session": session, "letterbox": letterbox, "fit": fit, "close": close}
    cases["eight-bit"] = eight_bit
    cases.update({f"small-{w}x{h}": small_case(w, h) for w, h in ((320, 200), (640, 400))})
    main("sdl_window", cases, kept="screenshots and logs kept in")
