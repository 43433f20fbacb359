"""The test itself: its scratch folder, its failures, its way out, and the processes it starts.

A test script calls `main(NAME, CASES)`; CTest runs it once for each case (`SCRIPT CASE ARGS...`).
`main` first leaves the caller's terminal (`detach`), then runs the case with a `Test` that owns
a scratch folder and a stack of what the case started: on every way out (the case returned,
raised, or the process got SIGTERM, SIGHUP or Ctrl+C) that stack is unwound, the last started
first, so each fixture ends what it started. The scratch folder is removed when the case passed
and kept and named when it failed.
"""

import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import traceback

# What leads a program to the caller's desktop: the X and Wayland displays, the runtime folder
# where Wayland's default socket (wayland-0) is found without WAYLAND_DISPLAY, and the video
# driver the caller chose. A test that runs the program with no display drops them all.
DESKTOP_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")

SKIPPED = 77


class Stopped(BaseException):
    """SIGTERM or SIGHUP: the run is being ended from outside (CTest's timeout, a closed terminal)."""


class GiveUp(Exception):
    """Something the case needs did not come up: the case ends here, failed."""


def no_desktop():
    """Drops the caller's desktop from the environment the test's programs get."""
    for name in DESKTOP_VARIABLES:
        os.environ.pop(name, None)


def detach():
    """Leaves the terminal the test was started from, and reads standard input from /dev/null.

    CTest gives every test its own terminal as standard input and controlling terminal; a
    program of ours that finds no display there would show its failure screen on it and wait for
    a key. A process that leads no session gives the terminal up (TIOCNOTTY) and stays in its
    process group, so that Ctrl+C there still ends it with the rest of the run. A session leader
    (a tmux pane's command) would hang its terminal up so: it runs again in a session of its own
    instead (setsid --wait, which gives its status)."""
    try:
        tty = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    except OSError:
        tty = None
    if tty is not None:
        if os.getsid(0) == os.getpid():
            os.close(tty)
            null = os.open(os.devnull, os.O_RDONLY)
            os.dup2(null, 0)
            os.execvp("setsid", ["setsid", "--wait", sys.executable, *sys.orig_argv[1:]])
        fcntl.ioctl(tty, termios.TIOCNOTTY)
        os.close(tty)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)


def need(me, *tools):
    """Exits 77 (skipped) unless every tool named is installed."""
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"{me}: skipped, {tool} is not installed", flush=True)
            sys.exit(SKIPPED)


def wait_until(check, limit, step=0.1, watched=()):
    """Calls `check` every `step` s until it is true, for at most `limit` s or until a process of
    `watched` (Process objects) has ended; returns whether it was true at the last call."""
    deadline = time.monotonic() + limit
    while True:
        if check():
            return True
        if time.monotonic() >= deadline or any(not p.alive() for p in watched):
            return bool(check())
        time.sleep(step)


def process_stats():
    """Each process's fields of /proc/PID/stat after its name (state, parent, group, ...), as
    (pid, fields); a process that ends meanwhile is left out."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command's name is in parentheses and may hold anything: the fields follow the last ')'.
        yield int(entry), stat[stat.rindex(b")") + 2 :].split()


def memory_kib(pid):
    """Process `pid`'s resident memory now and at its peak so far (VmRSS, VmHWM), in KiB."""
    found = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                found[name] = int(value.split()[0])
    return found["VmRSS"], found["VmHWM"]


def _children():
    """Every process's parent, as {pid: ppid}."""
    return {pid: int(fields[1]) for pid, fields in process_stats()}


def kill_tree(pid):
    """Kills process `pid` and all its descendants (a program run under strace is the tracer's
    child), by PID: the tree is read first, so that none is lost to re-parenting."""
    parents = _children()
    tree, i = [pid], 0
    while i < len(tree):
        tree += [p for p, parent in parents.items() if parent == tree[i]]
        i += 1
    for p in tree:
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.kill(p, signal.SIGKILL)


class Process:
    """A process the test started, with its output in the scratch folder (NAME.out, NAME.err)
    and standard input from /dev/null; ended with its children on every way out."""

    def __init__(self, test, name, argv, **popen):
        self.test, self.name = test, name
        with open(test.path(f"{name}.out"), "wb") as out, open(
            test.path(f"{name}.err"), "wb"
        ) as err:
            self.popen = subprocess.Popen(
                argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, **popen
            )
        self.pid = self.popen.pid
        test.stack.callback(self.end)

    def alive(self):
        return self.popen.poll() is None

    def wait(self, limit):
        """The exit status once it has ended, or None if it still runs `limit` s later."""
        try:
            return self.popen.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            return None

    def end(self):
        """Kills it and its children, and reaps it; nothing if it has ended already."""
        if self.popen.poll() is None:
            kill_tree(self.pid)
            self.popen.wait()

    def logs(self):
        """What it wrote, for a failure's report."""
        text = []
        for stream in ("out", "err"):
            try:
                with open(self.test.path(f"{self.name}.{stream}"), errors="replace") as f:
                    body = f.read()
            except OSError:
                body = ""
            label = "output" if stream == "out" else "error"
            text.append(f"--- {self.name}: standard {label}\n{body}")
        return "".join(text) + "---"


class Test:
    """One case's run: `path` in its scratch folder, `fail`, `give_up`, and `stack`, on which
    fixtures put what ends what they started."""

    def __init__(self, me, case, kept="logs kept in", folder=None):
        """`case` None: a whole script's run, whose failures name no case; its scratch folder is
        vellmora-FOLDER.XXXXXX (vellmora-ME.CASE.XXXXXX for a case)."""
        self.me, self.case, self.kept = me, case, kept
        self.failures = 0
        base = os.environ.get("TMPDIR") or "/tmp"
        self.work = tempfile.mkdtemp(prefix=f"vellmora-{folder or f'{me}.{case}'}.", dir=base)
        self.stack = contextlib.ExitStack()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def fail(self, message):
        """A check failed: says so, names the case; the run ends failed and keeps its folder."""
        self.failures += 1
        where = f" ({self.case})" if self.case is not None else ""
        print(f"FAIL{where}: {message}", flush=True)

    def say(self, text):
        """More on a failure: a log, a diff, the screen."""
        print(text, flush=True)

    def give_up(self, message, *processes):
        """Ends the case at once: fails with `message` and shows what the processes wrote."""
        self.fail(message)
        for p in processes:
            self.say(p.logs())
        raise GiveUp()

    def start(self, name, argv, **popen):
        return Process(self, name, argv, **popen)


def _stop(signum, _frame):
    raise Stopped(signal.Signals(signum).name)


def guard(test, body, *args):
    """Calls `body(test, *args)` with the way out every test has, and returns (what it returned,
    the status it exited with or None). A give-up, an exception (a fault of the test itself,
    shown), SIGTERM, SIGHUP and Ctrl+C end the body as a failure; then, whatever happened,
    `test.stack` is unwound, with a second signal unable to cut that short."""
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _stop)
    result = status = None
    try:
        try:
            result = body(test, *args)
        except GiveUp:
            pass
        except SystemExit as exit_:
            status = exit_.code
        except Exception:
            test.fail("the test raised:\n" + traceback.format_exc().rstrip())
    except (Stopped, KeyboardInterrupt) as stop:
        test.fail(f"stopped by {str(stop) or 'SIGINT'}")
    finally:
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(signum, signal.SIG_IGN)
        try:
            test.stack.close()
        except Exception:
            test.fail("ending what the test started raised:\n" + traceback.format_exc().rstrip())
    return result, status


def main(me, cases, kept="logs kept in"):
    """Runs the case named by the first argument (the rest are its arguments) and exits 0 when
    it passed, 1 when it failed, 77 when it was skipped; with no argument, lists the cases."""
    if len(sys.argv) < 2 or sys.argv[1] not in cases:
        usage = f"usage: {os.path.basename(sys.argv[0])} CASE ARGS...; cases: {' '.join(cases)}"
        print(usage, file=sys.stderr)
        sys.exit(2)
    detach()
    case, args = sys.argv[1], sys.argv[2:]
    test = Test(me, case, kept)
    _, status = guard(test, cases[case], *args)
    if status is not None and status != SKIPPED:
        test.fail(f"exited with {status}")
    if status == SKIPPED and not test.failures:
        shutil.rmtree(test.work, ignore_errors=True)
        sys.exit(SKIPPED)
    if test.failures:
        print(f"{me} {case}: {kept} {test.work}", flush=True)
        sys.exit(1)
    shutil.rmtree(test.work, ignore_errors=True)
    print(f"{me} {case}: passed", flush=True)
    sys.exit(0)
