#!/usr/bin/python3
"""Runs the measurements and writes bench/RESULTS.md: drawing on the virtual PC (Google
Benchmark), whole sessions on vellmora-sim, the input latency of the desktop host's polls, the
real program in a real X window (Xvfb) against a minimal SDL program, and both taking a flood
of keys, the waits on the real clock, the program on a sound server of its own (CPU in its
waits, its streams, key to tone, reopening the output), a frame of the window at each scale,
the waiting program under Wayland against X11, and the web page's first frame (when the page
has been built, by make web, in build/web/site). Every figure is set against a baseline
measured in the same run.

Usage: bench/run.py BUILD_DIR [SECTION...]
  SECTION: draw, sim, desktop, flood, clock, poll, sound, scaler, wayland, web (default: all of
  them, written to bench/RESULTS.md; with a choice of sections the results go to standard output
  only).
Exit status 0 done, 1 failed, 2 usage, 77 skipped (a tool is missing).

Each section is bench/sections/NAME.py, its `run(bench)` given a measure.Bench; they run in the
order of the results file, whatever the order asked.
"""

import datetime
import importlib
import os
import shutil
import sys

sys.dont_write_bytecode = True

import measure  # noqa: E402 (it makes tests/harness importable)
from harness import detach, guard  # noqa: E402
from harness.sound import SOUND_TOOLS  # noqa: E402
from harness.weston import TOOLS as WESTON_TOOLS  # noqa: E402

# The order of the results file.
SECTIONS = ("draw", "sim", "poll", "desktop", "flood", "clock", "sound", "scaler", "wayland")
SECTIONS += ("web",)
# As the usage lists them.
LISTED = ("draw", "sim", "desktop", "flood", "clock", "poll", "sound", "scaler", "wayland")
LISTED += ("web",)
PROGRAMS = ("draw_bench", "minimal_sdl", "first_frame", "clock_accuracy", "poll_latency")
PROGRAMS += ("key_watch", "key_to_tone", "audio_reopen", "scaler_bench")
# What every run needs, and what a section needs besides.
TOOLS = {None: ("Xvfb", "xdotool"), "sound": SOUND_TOOLS["pulseaudio"], "wayland": WESTON_TOOLS}
NEWCOMER = "## A newcomer's first commands"
RESULTS = os.path.join(measure.HERE, "RESULTS.md")


def arguments(argv):
    if len(argv) < 2:
        print("usage: bench/run.py BUILD_DIR [SECTION...]", file=sys.stderr)
        sys.exit(2)
    build, chosen = argv[1], argv[2:] or list(SECTIONS)
    for s in chosen:
        if s not in SECTIONS:
            print(f"{measure.ME}: unknown section {s} ({' '.join(LISTED)})", file=sys.stderr)
            sys.exit(2)
    return os.path.realpath(build), chosen


def check_installed(build, chosen):
    for f in [os.path.join(build, "vellmora")] + [
        os.path.join(build, "bench", p) for p in PROGRAMS
    ]:
        if not os.access(f, os.X_OK):
            print(f"{measure.ME}: {f} is missing: build first (make bench does)", file=sys.stderr)
            sys.exit(1)
    for section, tools in TOOLS.items():
        if section is not None and section not in chosen:
            continue
        for tool in tools:
            if shutil.which(tool) is None:
                print(
                    f"{measure.ME}: skipped, {tool} is not installed (scripts/install-deps installs it)"
                )
                sys.exit(77)


def header(bench):
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip() or model
                break
    build_type = ""
    with open(os.path.join(bench.build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_BUILD_TYPE:"):
                build_type = line.rstrip("\n").split("=", 1)[1]
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    uname = os.uname()
    bench.out("# Benchmark results", "", f"Measured by `make bench` (bench/run.py) on {now}.", "")
    bench.table(
        ["machine", ""],
        [
            ["CPU", model],
            ["cores", len(os.sched_getaffinity(0))],
            ["kernel", f"{uname.sysname} {uname.release}"],
            ["load average at the start", load],
            ["build", f"{os.path.basename(bench.build)} ({build_type})"],
        ],
    )
    bench.out("")
    bench.out(
        "The machine is shared with other builds, so single figures wander by tens of percent from one",
        "run to the next; the ratios, against a baseline measured in the same run, wander much less.",
        "",
    )


def newcomer(bench):
    """The newcomer's section of the results as they are: make test-newcomer measures it."""
    if not os.path.isfile(RESULTS):
        return
    keep = False
    with open(RESULTS) as f:
        for line in f.read().splitlines():
            if line.startswith("## "):
                keep = line == NEWCOMER
            if keep:
                bench.out(line)


def the_end(bench):
    bench.out("## What misses its target, and why", "")
    if not bench.notes:
        bench.out("Nothing: every target was met in this run.")
    for n in bench.notes:
        bench.out(n, "")


def measure_all(test, bench, chosen, everything):
    try:
        header(bench)
        for name in SECTIONS:
            if name in chosen:
                importlib.import_module(f"sections.{name}").run(bench)
        if everything:
            newcomer(bench)
        the_end(bench)
    except measure.Failed as e:
        test.fail(str(e))


def main(argv):
    build, chosen = arguments(argv)
    check_installed(build, chosen)
    detach()
    everything = set(chosen) == set(SECTIONS)
    test = measure.new_test("bench")
    bench = measure.Bench(build, chosen, test)
    _, status = guard(test, measure_all, bench, chosen, everything)
    if status is not None and not test.failures:
        # A section ended the run itself (77: a tool it needs is missing).
        shutil.rmtree(test.work, ignore_errors=True)
        return status
    if test.failures:
        print(f"{measure.ME}: logs kept in {test.work}", file=sys.stderr)
        return 1
    shutil.rmtree(test.work, ignore_errors=True)
    if everything:
        with open(RESULTS, "w") as f:
            f.write(bench.text())
        print(f"{measure.ME}: written {RESULTS}", file=sys.stderr)
    else:
        sys.stdout.write(bench.text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
