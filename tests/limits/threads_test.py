#!/usr/bin/python3
"""The real program where the user may not start the threads it asks for (`prlimit --nproc=N`).
In a real X window (Xvfb) it must run a whole session to its end, silent, with status 0, and say
once, in one `vellmora:` line, why there is no sound. As a native Wayland client (a Weston of
the test's own) its window's frame needs a thread (libdecor's plugin draws it with pango): it
must end with status 1 and one `vellmora:` line that says what failed, not a trap.

RLIMIT_NPROC counts the tasks (processes and threads) of the program's real user, and does not
bind root. As root the program runs under a user id of its own (setpriv), with a scratch home
it may write, so that its own tasks are all the limit counts; as an ordinary user it runs as
that user, beside the harness and Xvfb, which are then counted too. Neither Xvfb, Weston nor
the harness is under the limit.

Usage: threads_test.py CASE PROGRAM
  no-thread          X11, --nproc=1: not even the speaker's own thread can be started
  no-audio-thread    X11, --nproc=2: the speaker's thread, but not SDL's audio thread (as root
                     only: for an ordinary user the limit would count their other processes)
  wayland-no-thread  Wayland, --nproc=1: the window's frame cannot be drawn
Exit status 0 passed, 1 failed, 77 skipped (tools missing, or the case cannot be arranged).
"""

import os
import re
import subprocess
import sys
import time

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need  # noqa: E402
from harness import weston as weston_fixture  # noqa: E402
from harness.core import SKIPPED  # noqa: E402
from harness.x import await_exit, expect_window, start_x  # noqa: E402

TITLE = "Vellmora I"

NO_SOUND = "vellmora: no sound: "
# GLib names the thread it could not start and why; the rest is ours.
FRAME_FAILED = (
    re.escape("vellmora: the window's frame failed (")
    + ".*Resource temporarily unavailable"
    + re.escape("): the program ends")
)

# Each case: the desktop, the limit, the status and the one line (a pattern) the program must
# end with, and whether only root can arrange it.
CASES = {
    "no-thread": (
        "x11",
        1,
        0,
        re.escape(
            NO_SOUND + "no thread could be started for the sound output "
            "(Resource temporarily unavailable)"
        ),
        False,
    ),
    "no-audio-thread": ("x11", 2, 0, re.escape(NO_SOUND + "Couldn't create audio thread"), True),
    "wayland-no-thread": ("wayland", 1, 1, FRAME_FAILED, False),
}


def unused_uid():
    """A user id no account has and no process runs as: only the program's own tasks count
    against its limit. From the test's own PID, which no other process has now."""
    running = set()
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status") as f:
                for line in f:
                    if line.startswith("Uid:"):
                        running.add(int(line.split()[1]))
        except (OSError, ValueError):
            continue
    with open("/etc/passwd") as f:
        known = {int(line.split(":")[2]) for line in f if line.count(":") >= 6}
    uid = 200000 + os.getpid()
    while uid in running or uid in known:
        uid += 1
    return uid


def as_limited_user(t, program, home):
    """The argv prefix that runs a program as a user the limit binds, with `home` theirs, and
    that user's id (None: the test's own)."""
    if os.geteuid() != 0:
        return [], None
    need(t.me, "setpriv")
    uid = unused_uid()
    # The scratch folder is root's alone; the program needs to reach its home inside it.
    os.chmod(t.work, 0o711)
    os.chown(home, uid, uid)
    prefix = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]
    probe = subprocess.run([*prefix, program, "--version"], capture_output=True, timeout=10)
    if probe.returncode != 0:
        skip(t, f"{program} cannot be run by user id {uid} (a folder above it is closed to others)")
    return prefix, uid


def skip(t, why):
    print(f"{t.me}: skipped, {why}", flush=True)
    sys.exit(SKIPPED)


def said(t, name):
    with open(t.path(f"{name}.err"), errors="replace") as f:
        return f.read()


def played(path):
    """Whether SDL's file output got any sound that is not silence."""
    try:
        with open(path, "rb") as f:
            return any(f.read())
    except FileNotFoundError:
        return False


def play_session(t, process):
    """A reveal (its beeps and high tone), another try, a second reveal, and the About screen,
    which ends the program by itself; False when the window stopped answering first."""
    window = expect_window(t, process, TITLE)
    time.sleep(0.3)
    steps = (
        ("Return", "reveal1", 122, 266, "Enter did not reveal the symbol"),
        ("t", "try2", 600, 400, "T did not start another try"),
        ("Return", "reveal2", 122, 266, "Enter did not reveal the symbol the second time"),
    )
    for key, name, x, y, otherwise in steps:
        window.key(key)
        if not window.await_pixel(name, x, y, "ffffff", 5):
            t.give_up(otherwise, process)
        # The reveal's tones run on as the next key waits for them.
        time.sleep(1.5 if name.startswith("reveal") else 0.3)
    window.key("x")


def session(t, program, desktop, limit, status_wanted, line, root_only):
    if root_only and os.geteuid() != 0:
        skip(
            t,
            "the limit would count this user's other processes (the harness, Xvfb) as well: "
            "only root can run the program as a user of its own",
        )
    need(t.me, "Xvfb", "xdotool", "import", "prlimit")
    if desktop == "wayland":
        need(t.me, *weston_fixture.TOOLS)
    home = t.path("home")
    os.mkdir(home)
    prefix, uid = as_limited_user(t, program, home)
    start_x(t)
    # The caller's runtime folder would lead to the caller's sound server and Wayland socket.
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    if desktop == "wayland":
        weston = weston_fixture.start_weston(t)
        env = weston.client_env()
        if uid is not None:
            # The compositor is root's, its socket in a folder of root's: open to the program.
            os.chmod(weston.runtime, 0o711)
            os.chmod(os.path.join(weston.runtime, weston.socket), 0o777)
    recording = os.path.join(home, "sound.raw")
    # SDL's file output plays through SDL's audio thread as a sound card would; no session bus,
    # whose start would be one more process of the user's.
    env.update(
        HOME=home,
        SDL_AUDIODRIVER="disk",
        SDL_DISKAUDIOFILE=recording,
        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"),
    )
    for name in ("XDG_CONFIG_HOME", "XDG_PICTURES_DIR", "VELLMORA_VOLUME"):
        env.pop(name, None)
    argv = [*prefix, "prlimit", f"--nproc={limit}", program]
    process = t.start(t.case, argv, env=env, cwd=home)
    if status_wanted == 0:
        play_session(t, process)
    status = await_exit(t, process, 20)
    if status is None:
        return
    if status != status_wanted:
        t.fail(f"exit status {status}, not {status_wanted}")
    ours = [text for text in said(t, t.case).splitlines() if text.startswith("vellmora:")]
    if len(ours) != 1 or not re.fullmatch(line, ours[0]):
        t.fail(f"the program's lines were {ours}, not one matching {line!r}")
    if played(recording):
        t.fail("the sound output played, though it should have had no thread to play on")
    if t.failures:
        t.say(process.logs())


def case(*row):
    return lambda t, program: session(t, program, *row)


if __name__ == "__main__":
    main("limits_threads", {name: case(*row) for name, row in CASES.items()})
