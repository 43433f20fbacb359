"""What the newcomer's scripts share: a run of one script on the harness's Test, with a command
line of its own rather than CTest's cases.

`run(ME, FOLDER, body)` leaves the caller's terminal (harness.detach), makes the scratch folder
vellmora-FOLDER.XXXXXX, and calls `body(test)`. On every way out (a return, give_up, an
exception, SIGTERM, SIGHUP, Ctrl+C) what the test put on `test.stack` ends, the last started
first; then the folder is removed when the run passed, or kept and named when it failed. A
failure prints `FAIL: MESSAGE`. The script exits with what `body` returned (0 if None), 1 when a
check failed, 77 when it was skipped (`need`, or `sys.exit(77)`).
"""

import contextlib
import os
import re
import shutil
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import Test, detach  # noqa: E402
from harness.core import SKIPPED, guard  # noqa: E402


class Run(Test):
    """A Test for a whole script: its failures name no case."""

    def __init__(self, me, folder, kept):
        super().__init__(me, None, kept, folder=folder)
        self.started = time.monotonic()

    def seconds(self):
        """Whole seconds since the run started."""
        return int(time.monotonic() - self.started)


def mounts_under(folder):
    """The mount points at or under `folder` in our mount namespace (/proc/self/mountinfo)."""
    prefix = os.path.realpath(folder).rstrip("/") + "/"
    found = []
    with contextlib.suppress(OSError), open("/proc/self/mountinfo") as f:
        for line in f:
            # The fifth field, with space, tab, newline and backslash written as octal escapes.
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
            if (point + "/").startswith(prefix):
                found.append(point)
    return found


def run(me, folder, body, kept="logs kept in"):
    detach()
    test = Run(me, folder, kept)
    result, exited = guard(test, body)
    status = result or 0
    skipped = exited == SKIPPED
    if exited is not None and not skipped:
        status = exited if isinstance(exited, int) else 1
    # A folder with something mounted in it is never removed: the removal would go down into
    # what is mounted there (a root's /dev, the machine's own).
    mounted = mounts_under(test.work)
    if mounted:
        test.fail("still mounted in the scratch folder: " + " ".join(mounted))
    if test.failures and status == 0:
        status = 1
    if skipped and not test.failures:
        shutil.rmtree(test.work, ignore_errors=True)
        sys.exit(SKIPPED)
    if status != 0:
        print(f"{me}: {kept} {test.work}", flush=True)
    else:
        shutil.rmtree(test.work, ignore_errors=True)
    sys.exit(status)
