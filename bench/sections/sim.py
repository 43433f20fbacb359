#!/usr/bin/python3
"""Whole sessions a second on the virtual PC, on one core: one vellmora-sim process per session
(the baseline: the loader, the libraries and the first page faults paid every time) against
many sessions in one process. A session is the program from start to end: Enter, the symbol,
T, Enter again, X and the About screen's countdown; no trace, no shots.

As a section of bench/run.py it measures BUILD/vellmora-sim. Run on its own it measures more
builds of vellmora-sim (a static one, say) the same way in the same run, next to it:

    bench/sections/sim.py BUILD_DIR [OTHER_SIM...]

with RUNS (default 5) rounds, each measuring every case once, in turn; SINGLE (default 300)
sessions for one process each, BATCH (default 3000) sessions in one process. It prints, for each
case, sessions a second as min/median/max over the rounds, and the ratio to the baseline of the
same round (min/median/max). Exit status 0 done, 1 failed, 2 usage.
"""

import os
import shutil
import sys
import time

if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from measure import fixed, median, spread, verdict  # noqa: E402

SCRIPT = "10 key enter\n2500 key t\n2600 key enter\n5000 key x\n"
TARGET = 2000


def first_core():
    """The first core this process may run on, when it can be pinned there (taskset); or None."""
    if shutil.which("taskset") is None:
        return None
    return min(os.sched_getaffinity(0))


def sessions_table(bench, sims, runs=5, single=300, batch=3000):
    """The table's lines, and the median rate of the first build's many-in-one-process case."""
    folder = bench.path("sim")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "session.script"), "w") as f:
        f.write(SCRIPT)
    # The same script under as many names as sessions are run: each a run of its own.
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("session.script\n" * single)
    core = first_core()
    pin = [] if core is None else ["taskset", "-c", str(core)]

    def seconds(name, sim, argv):
        start = time.monotonic()
        process = bench.start(name, argv, cwd=folder)
        status = process.wait(600)
        end = time.monotonic()
        if status != 0:
            process.end()
            bench.fail(f"{sim} failed a session (exit status {status})", process)
        return end - start

    cases = []
    for sim in sims:
        cases += [f"{sim}, one process a session", f"{sim}, {batch} in one process"]
    rates = [[] for _ in cases]
    for _ in range(runs):
        for s, sim in enumerate(sims):
            t = seconds("sim-single", sim, pin + ["xargs", "-n", "1", "-a", "list", sim])
            rates[2 * s].append(float(fixed(single / t, 1)))
            t = seconds("sim-batch", sim, pin + [sim] + ["session.script"] * batch)
            rates[2 * s + 1].append(float(fixed(batch / t, 1)))
    lines = [
        f"Whole sessions a second on one core{'' if core is None else f' (core {core})'}, over {runs} rounds;",
        "the ratio is to the first line's, round by round.",
        "",
        "| case | sessions/s min / median / max | ratio min / median / max |",
        "|---|---|---|",
    ]
    for c, name in enumerate(cases):
        ratios = [float(fixed(a / b, 4)) for a, b in zip(rates[c], rates[0])]
        lines.append(f"| {name} | {spread(rates[c], 0)} | {spread(ratios, 2)} |")
    return lines, float(fixed(median(rates[1]), 0))


def run(bench):
    bench.say("whole sessions on vellmora-sim (about a minute)")
    sim = os.path.join(bench.build, "vellmora-sim")
    if not os.access(sim, os.X_OK):
        bench.fail(f"{sim} is missing: build first")
    lines, batch_rate = sessions_table(bench, [sim])
    bench.out("## Whole sessions on vellmora-sim", "")
    bench.out(
        "`bench/sections/sim.py`: a whole session (Enter, the symbol, T, Enter, X and the countdown,",
        "no trace, no shots) run as one process each, the baseline, and as many in one process.",
        "",
    )
    bench.out(*lines)
    met = batch_rate >= TARGET
    bench.out(
        "",
        "Target: at least 2,000 sessions a second on one core in one process:"
        f" {verdict(met)} (median {batch_rate:.0f}).",
        "",
    )
    if not met:
        bench.note(
            f"""**vellmora-sim ran under 2,000 whole
sessions a second in one process** ({batch_rate:.0f}): see its table."""
        )


def main(argv):
    import measure

    if len(argv) < 2:
        print("usage: bench/sections/sim.py BUILD_DIR [OTHER_SIM...]", file=sys.stderr)
        return 2
    counts = {}
    for name, default in (("RUNS", 5), ("SINGLE", 300), ("BATCH", 3000)):
        value = os.environ.get(name, str(default))
        if not (value.isdigit() and int(value) > 0):
            print(
                f"sim.py: RUNS, SINGLE and BATCH are whole numbers above 0, not '{value}'",
                file=sys.stderr,
            )
            return 2
        counts[name.lower()] = int(value)
    sims = [os.path.realpath(p) for p in [os.path.join(argv[1], "vellmora-sim")] + argv[2:]]
    for sim in sims:
        if not os.access(sim, os.X_OK):
            print(f"sim.py: {sim} is missing: build first", file=sys.stderr)
            return 1
    test = measure.new_test("sim")
    bench = measure.Bench(argv[1], ["sim"], test)
    try:
        with test.stack:
            lines, _ = sessions_table(bench, sims, **counts)
    except measure.Failed as e:
        print(f"sim.py: {e}", file=sys.stderr)
        return 1
    shutil.rmtree(test.work, ignore_errors=True)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
