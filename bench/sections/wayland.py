"""The CPU the desktop program takes while the ball waits, as a native Wayland client against the
same program on X11, in one run: an Xvfb of the section's own, a Weston on its X11 backend inside
it, and the program started on each (SDL_VIDEODRIVER=x11, and =wayland with no X display). Both
wait side by side and are measured over the same spans, so that the machine's noise falls on
both alike.

Per span: the CPU time of every thread over wall time, in % of one core, from /proc/PID/stat's
utime and stime; these count in clock ticks (10 ms), too coarse for a program that wakes ten
times a second, so the same is given from the scheduler's own nanoseconds
(/proc/PID/task/*/schedstat), and the ratio is taken from those; and the wake-ups a second
(context switches of every thread).
"""

import collections
import glob
import os
import time

from harness import wait_until
from harness.weston import start_weston
from harness.x import Window, await_window, start_x
from measure import TICKS, cpu_ticks, fixed, median, ratio, spread, verdict

TITLE = "Vellmora I"
SPANS = 7
SPAN_S = 4
TARGET = 1.2

Sample = collections.namedtuple("Sample", "ticks ns switches threads")


def sample(pid):
    """The process's CPU ticks, its threads' run time in ns and context switches so far, and
    its threads; None once it has ended."""
    ticks = cpu_ticks(pid)
    if ticks is None:
        return None
    ns = switches = 0
    threads = []
    for task in sorted(glob.glob(f"/proc/{pid}/task/*")):
        try:
            with open(f"{task}/schedstat") as f:
                ns += int(f.read().split()[0])
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            # A thread that ended while it was read: the span is measured again (its threads differ).
            threads.append(None)
            continue
        threads.append(os.path.basename(task))
    return Sample(ticks, ns, switches, threads)


def start_programs(bench, weston, finder):
    """The Wayland one first, on its try screen in Weston's output; then the X11 one, whose window
    is put over Weston's in the one X server, and found by its title."""
    env = {**weston.client_env(SDL_AUDIODRIVER="dummy"), "DISPLAY": None}
    wayland = bench.start("wayland", [bench.program], env=env)
    if not wait_until(
        lambda: weston.find_screen(finder, bench.path("finder.err")) is not None,
        10,
        watched=(wayland,),
    ):
        bench.fail("no try screen in Weston's output", wayland)
    x11 = bench.start(
        "x11",
        [bench.program],
        env={"WAYLAND_DISPLAY": None, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy"},
    )
    wid = await_window(x11, TITLE, 10)
    if wid is None:
        bench.fail(f'no X11 window named "{TITLE}"', x11)
    if Window(bench.test, wid).await_pixel(None, 600, 400, "ffffff", 10) is None:
        bench.fail("the X11 window shows no try screen", x11)
    return wayland, x11


def measure_spans(bench, processes):
    """SPANS spans of SPAN_S s: {who: {"ticks", "ns", "wakeups": [figure of each span]}}. A span is
    measured again when a thread of one of them began or ended in it (the sound output's keeper
    closes it a while after the start), at most three times as many as asked."""
    figures = {who: collections.defaultdict(list) for who in processes}
    spans = tries = 0
    while spans < SPANS:
        tries += 1
        if tries > 3 * SPANS:
            bench.fail(f"the threads kept changing: {spans} spans of {SPANS} measured")
        before = {who: sample(p.pid) for who, p in processes.items()}
        t0 = time.monotonic()
        time.sleep(SPAN_S)
        after = {who: sample(p.pid) for who, p in processes.items()}
        t1 = time.monotonic()
        for who in processes:
            if before[who] is None or after[who] is None:
                bench.fail(
                    f"the {who} program ended" if who != "weston" else "Weston ended",
                    processes[who],
                )
        if any(
            before[w].threads != after[w].threads or None in after[w].threads for w in processes
        ):
            bench.say("a thread began or ended; measuring that span again")
            continue
        wall = t1 - t0
        for who in processes:
            a, b = before[who], after[who]
            figures[who]["ticks"].append(float(fixed(100 * (b.ticks - a.ticks) / TICKS / wall, 2)))
            figures[who]["ns"].append(float(fixed(100 * (b.ns - a.ns) / 1e9 / wall, 3)))
            figures[who]["wakeups"].append(float(fixed((b.switches - a.switches) / wall, 1)))
        spans += 1
        bench.say(f"span {spans} of {SPANS}")
    return figures


def write(bench, figures, x_display):
    x11, wayland, weston = figures["x11"], figures["wayland"], figures["weston"]
    cpu_ratio = ratio(median(wayland["ns"]), median(x11["ns"]), 2, 0.001)
    wakeup_ratio = ratio(median(wayland["wakeups"]), median(x11["wakeups"]), 2, 0.1)
    bench.out("## The ball waiting, Wayland against X11", "")
    bench.out(
        "`bench/sections/wayland.py`: the program on its try screen, the ball waiting, as a native",
        "Wayland client on Weston (its X11 backend, inside Xvfb) and on X11 (the same Xvfb), side by",
        f"side, over the same {SPANS} spans of {SPAN_S} s. Figures min / median / max of the spans.",
        "",
    )
    bench.table(
        ["", "X11", "Wayland", "ratio of medians"],
        [
            [
                "CPU, % of one core (scheduler)",
                spread(x11["ns"], 3),
                spread(wayland["ns"], 3),
                cpu_ratio,
            ],
            ["CPU, % of one core (/proc/PID/stat, 10 ms ticks)"]
            + [spread(x11["ticks"], 2), spread(wayland["ticks"], 2), ""],
            [
                "wake-ups a second",
                spread(x11["wakeups"], 1),
                spread(wayland["wakeups"], 1),
                wakeup_ratio,
            ],
            [
                "the compositor's CPU meanwhile, % (scheduler)",
                "",
                f"Weston: {spread(weston['ns'], 3)}",
                "",
            ],
        ],
    )
    met = float(cpu_ratio) <= TARGET
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    bench.out(
        "",
        f"Target: the CPU under Wayland within 1.2× the X11 figure: {verdict(met)} ({cpu_ratio}).",
        "",
        f"Machine: {len(os.sched_getaffinity(0))} cores, load average at the end {load}; X display {x_display}.",
        "",
    )
    if not met:
        bench.note(
            """**The waiting program under Wayland
took more than 1.2x its CPU under X11**: see "The ball waiting, Wayland against X11"."""
        )


def run(bench):
    bench.say("the ball waiting under Wayland and X11 (about 40 s)")
    finder = os.path.join(bench.build, "tests", "wayland", "wayland_screen")
    if not os.access(finder, os.X_OK):
        bench.fail(f"{finder} is missing: build first")
    with bench.scope():
        bench.fixture(start_x)
        x_display = os.environ["DISPLAY"]
        weston = bench.fixture(start_weston)
        bench.say(f"the program on Wayland and on X11, {SPANS} spans of {SPAN_S} s")
        wayland, x11 = start_programs(bench, weston, finder)
        # Input has been quiet a while: both are in their long pauses.
        time.sleep(3)
        figures = measure_spans(bench, {"x11": x11, "wayland": wayland, "weston": weston.process})
    write(bench, figures, x_display)
