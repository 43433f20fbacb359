"""A flood of keys at the ball wait: the real program in a window under the run's X server takes
keys typed through XTest (tests/sdl/key_flood.c) at 100,000 a second, and a flood typed while it
was stopped, all of it waiting at once, against the minimal SDL program taking the same floods;
its CPU per 10,000 keys, how soon it is idle again, and its resident memory before and after."""

import collections
import contextlib
import os
import signal
import time

from harness.core import memory_kib
from harness.x import await_window
from measure import fixed, median, ratio, spread, verdict

TITLE = "Vellmora I"
MINIMAL = "Minimal SDL"
RUNS = 5
Kind = collections.namedtuple("Kind", "name keys seconds waiting")
# Two at the same rate, one ten times the other's length; and one typed while the program was
# stopped, so that it waits on the connection whole when the program goes on.
FLOODS = (
    Kind("10,000 keys in 0.1 s", 10_000, 0.1, False),
    Kind("100,000 keys in 1 s", 100_000, 1.0, False),
    Kind("10,000 keys waiting at once", 10_000, 0.0, True),
)
# After the last key: how long the idle is looked for, and what counts as idle (a share of one
# core over IDLE_WINDOW_S; the waiting ball takes well under 1 %).
AFTER_S = 3.0
IDLE_WINDOW_S = 0.25
IDLE_SHARE = 0.05
STEP_S = 0.05
IDLE_LIMIT_S = 1.0
MEMORY_LIMIT_KIB = 1024
# CPU per key at most this many times the minimal program's, and a flood ten times as long, or
# all waiting at once, at most this many times as dear per key.
CPU_LIMIT = 1.5
GROWTH_LIMIT = 1.5

Flood = collections.namedtuple("Flood", "cpu_s idle_s rss_before rss_after peak_before peak_after")


def run_time_s(pid):
    """CPU time of every thread of the process so far, in seconds, to the nanosecond
    (/proc/PID/task/*/schedstat: the clock ticks of /proc/PID/stat are 10 ms)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass  # a thread that just ended
    return total / 1e9


def key_flood(bench):
    path = os.path.join(bench.build, "tests", "sdl", "sdl_key_flood")
    if not os.access(path, os.X_OK):
        bench.fail(f"{path} is missing: it needs Xlib's XTest (libxtst-dev) when configured")
    return path


def one_flood(bench, process, wid, typist, name, kind):
    """Types the flood and follows the program until AFTER_S after the last key (after it went on,
    for a flood typed while it was stopped)."""
    rss_before, peak_before = memory_kib(process.pid)
    cpu_before = run_time_s(process.pid)
    argv = [typist, wid, kind.keys, kind.seconds, "a"]
    if kind.waiting:
        os.kill(process.pid, signal.SIGSTOP)
        try:
            bench.run(name, argv, limit=120)
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.kill(process.pid, signal.SIGCONT)
        last_key = time.time()
    else:
        last_key = float(bench.run(name, argv, limit=120).split()[0])
    # The program's CPU every STEP_S from the last key on (as time.time() has it).
    samples = []
    while time.time() < last_key + AFTER_S:
        samples.append((time.time(), run_time_s(process.pid)))
        time.sleep(STEP_S)
    if not process.alive():
        bench.fail(f"{name}: the program ended during the flood", process)
    rss_after, peak_after = memory_kib(process.pid)
    window = max(1, round(IDLE_WINDOW_S / STEP_S))
    idle_s, idle_cpu = None, samples[-1][1]
    for i in range(len(samples) - window):
        (at, cpu), (later, cpu_later) = samples[i], samples[i + window]
        if cpu_later - cpu <= IDLE_SHARE * (later - at):
            idle_s, idle_cpu = max(0.0, at - last_key), cpu
            break
    return Flood(idle_cpu - cpu_before, idle_s, rss_before, rss_after, peak_before, peak_after)


def floods(bench, who, run, typist):
    """One start of ours or of the minimal program, and each flood in turn."""
    env = {"SDL_AUDIODRIVER": "dummy"}
    name = f"flood-{who}-{run}"
    if who == "ours":
        process, _ = bench.start_watched(name, TITLE, [bench.program], env)
        title = TITLE
    else:
        argv = [bench.tool("minimal_sdl"), "--audio"]
        process, _ = bench.start_watched(name, MINIMAL, argv, env)
        title = MINIMAL
    wid = await_window(process, title, 10)
    if wid is None:
        bench.fail(f'{name}: no window named "{title}"', process)
    time.sleep(1)  # the first frames' work is over: the ball waits
    got = {}
    for i, kind in enumerate(FLOODS):
        got[kind] = one_flood(bench, process, wid, typist, f"{name}-{i + 1}", kind)
    bench.stop(process)
    return got


def per_10k(results, who, kind):
    """CPU per 10,000 keys of each run."""
    return [f.cpu_s * 10_000 / kind.keys for f in results[who, kind]]


def run(bench):
    bench.x()
    typist = key_flood(bench)
    bench.say(f"key floods ({RUNS} runs of each program, about two minutes)")
    results = collections.defaultdict(list)
    for run_number in range(1, RUNS + 1):
        for who in ("ours", "minimal"):
            for kind, flood in floods(bench, who, run_number, typist).items():
                results[who, kind].append(flood)

    bench.out("## A flood of keys", "")
    bench.out(
        "The real program at the ball wait, in a window under Xvfb, takes a flood of presses and",
        "releases of A typed through XTest (`tests/sdl/key_flood.c`) at 100,000 keys a second:",
        "10,000 keys, then 100,000; then 10,000 typed as fast as the X server takes them while the",
        "program is stopped (SIGSTOP), all waiting on its connection when it goes on (SIGCONT), as",
        "after a program held up. The baseline is `bench/minimal_sdl --audio` (asleep in",
        "SDL_WaitEvent, a silent sound output open as ours has) taking the same floods; both have",
        "SDL's dummy sound output. CPU is every thread's run time (/proc/PID/task/*/schedstat) from",
        f"the flood's first key until the program is idle again (at most {IDLE_SHARE:.0%} of a core",
        f"over {IDLE_WINDOW_S} s), per 10,000 keys. Memory is VmRSS just before the flood and",
        f"{AFTER_S:.0f} s after its last key (or its going on), and VmHWM, its peak so far.",
        f"{RUNS} runs, min / median / max; the ratio is of the medians.",
        "",
    )
    rows, missed = [], []
    for kind in FLOODS:
        cpu_ours, cpu_min = per_10k(results, "ours", kind), per_10k(results, "minimal", kind)
        cpu_ratio = median(cpu_ours) / max(median(cpu_min), 1e-6)
        met = cpu_ratio <= CPU_LIMIT
        if not met:
            missed.append(f"CPU per 10,000 keys, {kind.name}")
        rows.append(
            [
                f"CPU per 10,000 keys, {kind.name}",
                f"{spread(cpu_ours, 3)} s",
                f"{spread(cpu_min, 3)} s",
                fixed(cpu_ratio, 2),
                f"at most {CPU_LIMIT:g}x",
                verdict(met),
            ]
        )
    small, large, waiting = FLOODS
    for kind in (large, waiting):
        growth = [
            median(per_10k(results, who, kind)) / max(median(per_10k(results, who, small)), 1e-6)
            for who in ("ours", "minimal")
        ]
        met = growth[0] <= GROWTH_LIMIT
        if not met:
            missed.append(f"CPU per key, {kind.name} against {small.name}")
        rows.append(
            [
                f"CPU per key, {kind.name} against {small.name}",
                fixed(growth[0], 2),
                fixed(growth[1], 2),
                ratio(growth[0], growth[1], 2, 0.01),
                f"at most {GROWTH_LIMIT:g}",
                verdict(met),
            ]
        )
    for kind in FLOODS:
        idle = [f.idle_s for f in results["ours", kind]]
        idle_min = [f.idle_s for f in results["minimal", kind]]
        never = f"not within {AFTER_S:.0f} s"
        met = None not in idle and max(idle) <= IDLE_LIMIT_S
        if not met:
            missed.append(f"idle again after {kind.name}")
        rows.append(
            [
                f"idle again after {kind.name}",
                never if None in idle else f"{spread(idle, 2)} s",
                never if None in idle_min else f"{spread(idle_min, 2)} s",
                "",
                f"within {IDLE_LIMIT_S:g} s",
                verdict(met),
            ]
        )
    for kind in FLOODS:
        for what, before, after in (
            ("resident memory", "rss_before", "rss_after"),
            ("peak resident memory", "peak_before", "peak_after"),
        ):
            grew = [getattr(f, after) - getattr(f, before) for f in results["ours", kind]]
            grew_min = [getattr(f, after) - getattr(f, before) for f in results["minimal", kind]]
            met = max(grew) <= MEMORY_LIMIT_KIB
            if not met:
                missed.append(f"{what} after {kind.name}")
            before_kib = median(getattr(f, before) for f in results["ours", kind])
            rows.append(
                [
                    f"{what} after {kind.name}, from {before_kib:.0f} KiB",
                    f"{spread(grew, 0)} KiB",
                    f"{spread(grew_min, 0)} KiB",
                    "",
                    f"within {MEMORY_LIMIT_KIB} KiB",
                    verdict(met),
                ]
            )
    bench.table(["", "ours", "minimal", "ratio", "target", "met"], rows)
    bench.out("")
    if missed:
        bench.note(
            f"""**The key flood** missed: {"; ".join(missed)}. The keys the PC's buffer cannot hold
are dropped as Xlib reads them (`src/pc/host/sdl/events.cpp`, the key gate), so what remains is
reading the X connection itself, which the minimal program pays too; the logs of the run
(`flood-*` in its scratch folder) show each program's figures."""
        )
