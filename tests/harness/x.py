"""An X server of the test's own (Xvfb), and the program's window in it: found, looked at, driven.

`start_x(test)` starts Xvfb on a display number it picks itself and points the test's programs
at it; `Window` finds the program's window with xdotool, takes pictures of it with ImageMagick's
`import` and reads their pixels here, and sends it the mouse and keys.
"""

import os
import struct
import subprocess
import time
import zlib

from .core import GiveUp


def start_x(test, size=(1024, 768), depth=24):
    """Starts Xvfb, its messages in xvfb.log, and exports DISPLAY (for X11 only); the server is
    stopped on the way out. Returns its Popen, for a test that takes the server away. Gives the
    case up when it does not come up within 10 s.

    Its one screen is `size` (width, height) pixels of `depth` bits; at a depth of 8 its colours
    are a colour map (its default visual is PseudoColor), as on an 8-bit display.

    -noreset: left to itself, an X server resets whenever its last client leaves, and a client
    that connects while it does is dropped ("could not be opened"). Our tests start a program
    just as the one before it, or a short-lived xdotool, has gone, so on a busy machine some
    start would fall into a reset. A desktop's X server always has clients and never resets
    under a program either."""
    read_end, write_end = os.pipe()
    log = open(test.path("xvfb.log"), "ab")
    with log:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x{depth}"]
            + ["-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=log,
            pass_fds=(write_end,),
        )
    os.close(write_end)

    def stop():
        if xvfb.poll() is None:
            xvfb.terminate()
            try:
                xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
                xvfb.wait()

    test.stack.callback(stop)
    # Xvfb writes the display's number and a newline once it listens; the pipe ends with it.
    number = b""
    os.set_blocking(read_end, False)
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline and xvfb.poll() is None:
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        with open(test.path("xvfb.log"), errors="replace") as f:
            test.say(f.read())
        test.fail("Xvfb did not start")
        raise GiveUp()
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        os.environ.pop(name, None)
    return xvfb


def xdotool(*args):
    """xdotool's output, or None when it failed."""
    done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


def visible_windows(title, only_visible=True):
    """The ids of the visible windows (or of all, mapped or not) named exactly `title`."""
    out = xdotool("search", *(["--onlyvisible"] if only_visible else []), "--name", f"^{title}$")
    return out.split() if out else []


def await_window(process, title, limit):
    """The id of the visible window named `title` once one has stayed for 0.3 s (SDL may show a
    first window and replace it by another), or None when `process` ends first or none stays
    within `limit` s."""
    window, seen = None, 0
    for _ in range(int(limit * 20)):
        found = visible_windows(title)
        candidate = found[-1] if found else None
        if candidate is not None and candidate == window:
            seen += 1
            if seen >= 6:
                return window
        else:
            seen = 0
        window = candidate
        if not process.alive():
            break
        time.sleep(0.05)
    return None


class Picture:
    """A picture of a window: its size and its pixels, each as "rrggbb"."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i : i + 3].hex()

    def colours(self, x, y, w, h):
        """The colours of a rectangle, row by row."""
        return [self.pixel(x + dx, y + dy) for dy in range(h) for dx in range(w)]

    def save_png(self, path):
        """Keeps the picture as a PNG (8-bit RGB), for whoever looks into a failed test's folder."""
        stride = self.width * 3
        rows = b"".join(b"\0" + self.rgb[y * stride : (y + 1) * stride] for y in range(self.height))

        def chunk(kind, data):
            return (
                struct.pack(">I", len(data))
                + kind
                + data
                + struct.pack(">I", zlib.crc32(kind + data))
            )

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read_ppm(data):
    """The Picture of a binary PPM (P6, 8 bits a channel), as `import ppm:-` writes it."""
    fields, i = [], 0
    while len(fields) < 4:
        while data[i : i + 1].isspace():
            i += 1
        if data[i : i + 1] == b"#":
            i = data.index(b"\n", i)
            continue
        start = i
        while not data[i : i + 1].isspace():
            i += 1
        fields.append(data[start:i])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"not an 8-bit P6 picture: {fields}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[i + 1 : i + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise ValueError("the picture is cut short")
    return Picture(width, height, rgb)


class Window:
    """A program's window on the test's X server, by its id."""

    def __init__(self, test, wid):
        self.test, self.id = test, wid

    def geometry(self):
        """The window's size as WIDTHxHEIGHT, as xdotool tells it."""
        for line in (xdotool("getwindowgeometry", self.id) or "").splitlines():
            if "Geometry:" in line:
                return line.split("Geometry:")[1].strip()
        return None

    def placement(self):
        """Where the window is on the screen and its size, (x, y, width, height), as xdotool
        tells them; None when it could not."""
        found = {}
        for line in (xdotool("getwindowgeometry", self.id) or "").splitlines():
            key, _, value = line.strip().partition(":")
            found[key] = value.split()[0] if value.split() else ""
        try:
            x, y = map(int, found["Position"].split(","))
            w, h = map(int, found["Geometry"].split("x"))
        except (KeyError, ValueError):
            return None
        return x, y, w, h

    def shot(self, name=None):
        """A picture of the window now (None when it could not be taken); kept as NAME.png."""
        done = subprocess.run(
            ["import", "-window", self.id, "-depth", "8", "ppm:-"], capture_output=True
        )
        if done.returncode != 0:
            return None
        picture = read_ppm(done.stdout)
        if name is not None:
            picture.save_png(self.test.path(f"{name}.png"))
        return picture

    def await_pixel(self, name, x, y, want, limit):
        """The picture once (x, y) shows colour `want`, taken every 0.1 s for at most `limit` s;
        None if it never did."""
        return await_picture(self.shot, name, x, y, want, limit)

    def click(self, x, y, button=1):
        xdotool("mousemove", "--window", self.id, x, y, "click", button)

    def move(self, x, y):
        xdotool("mousemove", "--window", self.id, x, y)

    def key(self, name):
        xdotool("key", "--window", self.id, name)

    def resize(self, width, height):
        xdotool("windowsize", self.id, width, height)


def await_picture(shot, name, x, y, want, limit):
    """`shot(name)`'s picture once its (x, y) shows colour `want`, taken every 0.1 s for at most
    `limit` s; None if it never did."""
    for _ in range(int(limit * 10)):
        picture = shot(name)
        if picture is not None and picture.pixel(x, y) == want:
            return picture
        time.sleep(0.1)
    return None


def expect_window(test, process, title, limit=10):
    """The program's window (see await_window); or fails the case, saying whether the program
    ended first, shows its logs and gives up."""
    wid = await_window(process, title, limit)
    if wid is not None:
        return Window(test, wid)
    if not process.alive():
        status = process.wait(0)
        test.give_up(
            f'the program ended (status {status}) without showing a window named "{title}"', process
        )
    test.give_up(
        f'no visible window named "{title}" that stayed for 0.3 s within {limit} s', process
    )


def await_exit(test, process, limit):
    """The program's exit status once it has ended; or fails, ends it and shows its logs if it
    still runs `limit` s later (None)."""
    status = process.wait(limit)
    if status is None:
        test.fail(f"still running {limit} s later")
        process.end()
        test.say(process.logs())
    return status
