#!/usr/bin/python3
"""A whole windowed session of the real program (Enter, x, the About screen ending it) under
strace, started in an empty folder with an empty home: it opens no file of its own (no font, no
driver, no settings), and writes nothing but to the X socket, its pipes and the sound recording
it was told to make. file_audit.py judges the trace; what the system libraries may read and
write is listed and explained there.

Usage: no_files_test.py session PROGRAM
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import re
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import file_audit  # noqa: E402
from harness import Process, need  # noqa: E402
from harness.x import expect_window, start_x  # noqa: E402

# What sends the C library's locales, Xlib (its compose file and cache, resources, locale
# database), libXcursor or Mesa's cache to files of the caller's choice, and what else would
# let the caller's own folders and desktop show through.
DROPPED = (
    "XAUTHORITY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS XDG_RUNTIME_DIR "
    "WAYLAND_DISPLAY SDL_VIDEODRIVER LOCPATH XCOMPOSEFILE XCOMPOSECACHE XENVIRONMENT XLOCALEDIR "
    "XCURSOR_PATH MESA_SHADER_CACHE_DIR MESA_GLSL_CACHE_DIR VELLMORA_VOLUME"
).split()


class PipedProcess(Process):
    """A Process whose standard output and error are pipes, copied by threads of ours into
    NAME.out and NAME.err: a write to a file would be the program's own, and the audit allows
    only pipes, sockets and terminals."""

    def __init__(self, test, name, argv, **popen):
        self.test, self.name = test, name
        self.popen = subprocess.Popen(
            argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen
        )
        self.pid = self.popen.pid
        self.copies = [
            threading.Thread(
                target=self.copy, args=(pipe, test.path(f"{name}.{stream}")), daemon=True
            )
            for pipe, stream in ((self.popen.stdout, "out"), (self.popen.stderr, "err"))
        ]
        for copy in self.copies:
            copy.start()
        test.stack.callback(self.end)

    @staticmethod
    def copy(pipe, path):
        with pipe, open(path, "wb") as f:
            for chunk in iter(lambda: pipe.read1(65536), b""):
                f.write(chunk)
                f.flush()

    def end(self):
        super().end()
        for copy in self.copies:
            copy.join(5)


def session(t, program):
    need(t.me, "Xvfb", "xdotool", "strace")
    program = os.path.realpath(program)
    folder = t.path("session")
    cwd, home, cache = (os.path.join(folder, name) for name in ("cwd", "home", "cache"))
    for path in (cwd, home, cache):
        os.makedirs(path)
    sound = os.path.join(folder, "sound.raw")
    trace = t.path("trace")

    start_x(t)
    # A user of our own: the libraries' per-user files are looked for in folders we watch.
    env = {k: v for k, v in os.environ.items() if k not in DROPPED}
    env.update(HOME=home, XDG_CACHE_HOME=cache, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound)
    # A session bus that is not there, as on a desktop whose bus is down. With no address at
    # all, libdbus (SDL asks it about the screen saver) would instead run dbus-launch.
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(folder, "no-bus")
    argv = [
        "strace",
        "-f",
        "-qq",
        "-yy",
        "-e",
        "trace=%file,write,writev,pwrite64,pwritev,pwritev2",
    ]
    argv += ["-o", trace, program]
    process = PipedProcess(t, "session", argv, cwd=cwd, env=env)
    window = expect_window(t, process, common.TITLE, 20)

    time.sleep(0.5)
    window.key("Return")
    time.sleep(2)
    window.key("x")
    x_pressed = time.time()
    status, ended = common.await_end(t, process, 30)
    if status is None:
        return
    about_ms = (ended - x_pressed) * 1000
    if status != 0:
        t.fail(f"exit status {status}, not 0")
    # The About screen's countdown ran to its end: the session was whole.
    if about_ms < 8500:
        t.fail(f"ended {about_ms:.1f} ms after x, before the About screen's 9 s")

    with open(trace, errors="surrogateescape") as f:
        lines = f.readlines()
    # The trace is of the session: the program ran, asked for the display and made its sound.
    calls = [re.sub(r"^[0-9]+\s+", "", line) for line in lines]
    started = re.compile(r"execve\(" + file_audit.STRING)
    if not any(file_audit.unescape(m.group(1)) == program for m in map(started.match, calls) if m):
        t.fail("the trace does not show the program started")
    if not any("<UNIX-STREAM:" in c for c in calls):
        t.fail("the trace shows no write to the X socket")
    sound_fd = re.compile(r"write\([0-9]+<(.*?)>")
    if not any(
        file_audit.normalize(file_audit.unescape(m.group(1))) == sound
        for m in map(sound_fd.match, calls)
        if m
    ):
        t.fail("the trace shows no sound written")

    for name, path in (("cwd", cwd), ("home", home)):
        left = sorted(os.listdir(path))
        if left:
            t.fail(f"the program left files in its {name}: {' '.join(left)}")

    problems = file_audit.audit(lines, file_audit.Places(program, cwd, home, cache, sound))
    if problems:
        t.fail("file accesses beyond the system libraries' own:")
        t.say("\n".join(f"not allowed ({what}): {line}" for what, line in problems))
        t.say(f"the trace is {trace}")
    print(
        f"session: status {status}, About screen for {about_ms:.1f} ms, {len(lines)} traced calls"
    )


if __name__ == "__main__":
    common.main("exits_no_files", {"session": session})
