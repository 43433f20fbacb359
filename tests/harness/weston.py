"""A Weston compositor of the test's own, for running the real program as a Wayland client.

Weston runs on its X11 backend inside the test's Xvfb (`harness.x.start_x` first), so that it
has a real seat, and xdotool's keys and clicks on the Xvfb reach the program through it.
(Weston's headless backend has no seat, and SDL does not start without one.) The program's
window is then looked at in the Xvfb's picture of Weston's output.

    weston = start_weston(test)       # XDG_RUNTIME_DIR and WAYLAND_DISPLAY exported
    test.start("program", [program], env=weston.client_env())
    weston.find_screen(finder)        # where the try screen is in Weston's output
"""

import os
import signal
import subprocess

from .core import process_stats, wait_until
from .x import Window, read_ppm, xdotool

# The desktop's colour, which no window frame and nothing of the program's has.
BACKGROUND = "336655"

# What start_weston runs, for `need`.
TOOLS = ("weston", "xdotool", "import")

CONFIG = f"""\
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff{BACKGROUND}
animation=none
close-animation=none
startup-animation=none
focus-animation=none
locking=false

[input-method]
path=
"""


def _group_members(pgid):
    """The processes of group `pgid` that still run (zombies have ended)."""
    return [pid for pid, f in process_stats() if int(f[2]) == pgid and f[0] != b"Z"]


class Weston:
    """A running Weston: `process` (its leader, a harness Process), `pid`, `window` (the x.Window
    showing its output, whose `shot`, `click`, `move` and `key` work in output pixels), `width`,
    `height`, and its runtime folder and socket."""

    BACKGROUND = BACKGROUND

    def __init__(self, test, process, width, height, runtime, socket):
        self.test, self.process, self.pid = test, process, process.pid
        self.width, self.height = width, height
        self.runtime, self.socket = runtime, socket
        self.window = None

    def pixel(self, x, y):
        """The colour at (x, y) of Weston's output, as "rrggbb"; None when it cannot be read."""
        if self.window is None:
            return None
        done = subprocess.run(
            ["import", "-window", self.window.id, "-crop", f"1x1+{x}+{y}", "-depth", "8", "ppm:-"],
            capture_output=True,
        )
        if done.returncode != 0:
            return None
        try:
            picture = read_ppm(done.stdout)
        except (ValueError, IndexError):
            return None
        return picture.pixel(0, 0) if picture.width == 1 and picture.height == 1 else None

    def shot(self, name=None):
        """A picture of Weston's whole output (see x.Window.shot), kept as NAME.png."""
        return self.window.shot(name) if self.window is not None else None

    def client_env(self, **extra):
        """The environment of a program run as a native Wayland client of this Weston: no X
        display at all, and SDL told to use Wayland; `extra` added."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(
            XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, SDL_VIDEODRIVER="wayland"
        )
        env.update(extra)
        return env

    def find_screen(self, finder, errors=None):
        """Where the program's try screen is in Weston's output, by `finder`
        (tests/wayland/wayland_screen.c): (x, y, bar_rows, bar_colour), the screen's top-left
        corner and the band of one colour right above it; None when it is not there. What the
        finder says goes to the file `errors` (a path), else to standard error."""
        if self.window is None:
            return None
        if errors is None:
            done = subprocess.run([finder, self.window.id], stdout=subprocess.PIPE, text=True)
        else:
            with open(errors, "a") as err:
                done = subprocess.run(
                    [finder, self.window.id], stdout=subprocess.PIPE, stderr=err, text=True
                )
        fields = done.stdout.split()
        if done.returncode != 0 or len(fields) != 4:
            return None
        return int(fields[0]), int(fields[1]), int(fields[2]), fields[3]

    def gone(self):
        """Whether no process of Weston's group is left running (the compositor and its helpers,
        which it starts in its own session)."""
        return not _group_members(self.pid)

    def members(self):
        """The PIDs of Weston's group still running, for a failure's message."""
        return _group_members(self.pid)

    def kill(self):
        """Kills the compositor itself (SIGKILL), as a crash would, and reaps it; its helpers are
        left to notice."""
        if self.process.alive():
            os.kill(self.pid, signal.SIGKILL)
        self.process.wait(10)

    def stop(self):
        """Ends Weston and its helpers, whatever state they are in: SIGTERM to the group, up to 5 s
        for it to go, then SIGKILL."""
        for signum in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.pid, signum)
            except (ProcessLookupError, PermissionError):
                break
            if signum == signal.SIGTERM:
                wait_until(self.gone, 5)
        self.process.end()

    def logs(self):
        return self.process.logs()


def start_weston(test, width=1000, height=700, limit=20):
    """Starts Weston on the X display of start_x, its output width x height (less than the X
    screen, as the pointer must come into Weston's window from outside it), its messages in
    weston.out and weston.err, with a runtime folder of its own (runtime, mode 0700) and a socket
    named after this process, so that tests run side by side. Exports XDG_RUNTIME_DIR and
    WAYLAND_DISPLAY for the clients, puts its stop on test.stack, and returns the Weston once the
    desktop is drawn: nothing but the background, no panel, no animations, no screen lock. Gives
    the case up, with Weston's log, when it is not so within `limit` s."""
    if "DISPLAY" not in os.environ:
        raise RuntimeError("start_weston needs the X server of start_x first")
    runtime = test.path("runtime")
    os.makedirs(runtime, exist_ok=True)
    os.chmod(runtime, 0o700)
    config = test.path("weston.ini")
    with open(config, "w") as f:
        f.write(CONFIG)
    socket = f"vellmora-{os.getpid()}"
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ["WAYLAND_DISPLAY"] = socket
    # A session of its own, so that the group can be ended whole. The pixman renderer: the GL
    # one draws nothing of our window inside Xvfb.
    argv = ["weston", f"--config={config}", "--backend=x11-backend.so", f"--socket={socket}"]
    argv += [f"--width={width}", f"--height={height}", "--use-pixman"]
    process = test.start("weston", argv, start_new_session=True)
    weston = Weston(test, process, width, height, runtime, socket)
    test.stack.callback(weston.stop)

    socket_path = os.path.join(runtime, socket)
    placed = False

    def ready():
        nonlocal placed
        if weston.window is None and os.path.exists(socket_path):
            found = (
                xdotool("search", "--onlyvisible", "--class", "^Weston Compositor$") or ""
            ).split()
            if found:
                weston.window = Window(test, found[0])
        # The desktop drawn (its top-right corner); then the pointer brought into Weston's window
        # from outside it, into the bottom-right corner. Weston follows the pointer only once it
        # has seen it enter its window, which it does not when the window appears under the
        # pointer; until then its own cursor, which it draws in its output, stays at (0, 0). In
        # the corner the cursor covers nothing. Keys go to the window with the X focus.
        if weston.window is None or weston.pixel(width - 1, 0) != BACKGROUND:
            return False
        if placed and weston.pixel(0, 0) == BACKGROUND:
            return True
        wid = weston.window.id
        argv = [
            "xdotool",
            "windowfocus",
            "--sync",
            wid,
            "mousemove",
            "--sync",
            str(width + 10),
            str(height + 10),
        ]
        argv += ["mousemove", "--window", wid, str(width - 1), str(height - 1)]
        with open(test.path("weston-pointer.err"), "ab") as err:
            try:
                placed = (
                    subprocess.run(
                        argv, stdout=subprocess.DEVNULL, stderr=err, timeout=5
                    ).returncode
                    == 0
                )
            except subprocess.TimeoutExpired:
                pass
        return False

    if wait_until(ready, limit, watched=(process,)):
        return weston
    corner = weston.pixel(0, 0)
    test.give_up(
        f"Weston did not come up on {os.environ['DISPLAY']} within {limit} s"
        + ("" if process.alive() else f" (it ended with status {process.wait(0)})")
        + f": its socket {socket_path}: {'there' if os.path.exists(socket_path) else 'missing'},"
        + f" its X window: {weston.window.id if weston.window else 'none'},"
        + f" the pointer placed: {'yes' if placed else 'no'},"
        + f" its output at (0, 0): #{corner}, not the background #{BACKGROUND}",
        process,
    )
