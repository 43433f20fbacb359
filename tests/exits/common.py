"""Shared by the tests in this folder: their scratch folder in memory, and the wait for the
program's end, woken by the kernel when it comes and, when it does not, telling whether the
program was spinning or asleep, and where."""

import os
import select
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main as harness_main  # noqa: E402

TITLE = "Vellmora I"


def main(me, cases):
    """harness.main, with the scratch folder in memory (/dev/shm) where it can be. The program
    writes its recording there while it is being ended, and a process is not gone until each of
    its threads is: a thread writing to a disk that other work keeps busy can wait seconds in the
    kernel for the file system (its journal), deaf to every signal, and the program would seem
    slow to end. The programs the cases start get the caller's TMPDIR."""
    caller = os.environ.get("TMPDIR")
    if tmpfs_writable("/dev/shm"):
        os.environ["TMPDIR"] = "/dev/shm"

    def restoring(case):
        def run(t, *args):
            if caller is None:
                os.environ.pop("TMPDIR", None)
            else:
                os.environ["TMPDIR"] = caller
            return case(t, *args)

        return run

    harness_main(me, {name: restoring(case) for name, case in cases.items()})


def tmpfs_writable(folder):
    try:
        with open("/proc/self/mounts") as f:
            mounted = any(line.split()[1:3] == [folder, "tmpfs"] for line in f)
    except OSError:
        return False
    return mounted and os.access(folder, os.W_OK | os.X_OK)


def status_of(returncode):
    """A status as a shell gives it: 128 + n for a process killed by signal n."""
    return 128 - returncode if returncode < 0 else returncode


def await_end(t, process, limit, since="it was asked to end"):
    """Waits for the process to end, at most `limit` s: returns its status (as status_of) and
    the time just after it was reaped (time.time()), woken by the kernel at its end rather than
    polling for it. If it still runs then, fails saying whether it was spinning or asleep and
    where its threads were, kills it and shows its logs; returns (None, None)."""
    pidfd = os.pidfd_open(process.pid)
    try:
        poller = select.poll()
        poller.register(pidfd, select.POLLIN)
        ended = poller.poll(limit * 1000)
    finally:
        os.close(pidfd)
    if ended:
        returncode = process.popen.wait()
        return status_of(returncode), time.time()
    ticks = cpu_ticks(process.pid)
    time.sleep(0.5)
    ticks = cpu_ticks(process.pid) - ticks
    how = "spinning" if ticks > 10 else "asleep"
    t.fail(
        f"{process.name}: still running {limit} s after {since}, {how} "
        f"({ticks} CPU ticks in the last 0.5 s; threads: {thread_states(process.pid)})"
    )
    process.end()
    t.say(process.logs())
    return None, None


def cpu_ticks(pid):
    """User plus system time of process `pid` so far, in clock ticks."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])


def thread_states(pid):
    """The threads of process `pid` as NAME STATE (WHERE): the state of /proc (S asleep, R
    running, D in the kernel, deaf to signals until it returns) and the kernel function it waits
    in."""
    threads = []
    try:
        tasks = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError:
        tasks = []
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{pid}/task/{task}/wchan") as f:
                wchan = f.read().strip()
        except OSError:
            continue
        threads.append(f"{comm} {state}" + (f" ({wchan})" if wchan and wchan != "0" else ""))
    return ", ".join(threads) or "none"
