"""Waits on the real clock: bench/clock_accuracy, pc::delay on the desktop host with its window
open under the run's X server, against a plain sleep_for of the same length."""

from measure import fixed, verdict

WAITS_MS = (30, 900, 1000)
COUNTDOWN_MS = 9000


def figures(text):
    """clock_accuracy's lines "WHAT MS RUNS MEDIAN WORST" as {(WHAT, MS): (RUNS, MEDIAN, WORST)},
    the figures as written."""
    lines = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 5:
            lines[fields[0], fields[1]] = tuple(fields[2:])
    return lines


def within(figure, asked, limit):
    return abs(float(figure) - asked) <= limit


def run(bench):
    bench.x()
    bench.say("waits on the real clock (about a minute)")
    lines = figures(bench.run("clock", [bench.tool("clock_accuracy"), 100, 10, 3]))

    def line(what, ms):
        if (what, ms) not in lines:
            bench.fail(f"clock_accuracy gave no figure for {what} {ms}")
        return lines[what, ms]

    bench.out("## Waits on the real clock", "")
    bench.out(
        "`bench/clock_accuracy`: pc::delay on the desktop host with its window open under Xvfb,",
        "timed with std::chrono::steady_clock around each call; the baseline is a plain",
        "std::this_thread::sleep_for of the same length in the same run. Worst is the one farthest",
        "from the asked length.",
        "",
    )
    rows = []
    clock_missed = False
    for ms in WAITS_MS:
        n, med, worst = line("delay", str(ms))
        _, bmed, bworst = line("sleep_for", str(ms))
        met = within(med, ms, 1) and within(worst, ms, 1)
        clock_missed |= not met
        rows.append(
            [
                f"pc::delay({ms})",
                f"{ms} ms",
                n,
                f"{med} ms",
                f"{worst} ms",
                f"{bmed} ms",
                f"{bworst} ms",
            ]
            + [fixed(float(med) / ms, 5), "within 1 ms", verdict(met)]
        )
    n, med, worst = line("countdown", str(COUNTDOWN_MS))
    countdown_met = within(worst, COUNTDOWN_MS, 10)
    rows.append(
        [
            "the About screen, drawing and nine steps (vellmora::info)",
            f"{COUNTDOWN_MS} ms",
            n,
            f"{med} ms",
        ]
        + [
            f"{worst} ms",
            "",
            "",
            fixed(float(med) / COUNTDOWN_MS, 5),
            "within 10 ms",
            verdict(countdown_met),
        ]
    )
    header = [
        "wait",
        "asked",
        "runs",
        "median",
        "worst",
        "baseline median",
        "baseline worst",
        "median ÷ asked",
    ]
    bench.table(header + ["target", "met"], rows)
    bench.out("")
    if clock_missed:
        bench.note(
            """**A pc::delay was off by more than 1 ms** at least once: see the worst column against
the baseline's. Where the plain sleep_for overran as much, the machine's scheduling is the
limit, not the host: on a busy virtual machine a sleeping thread is sometimes woken a
millisecond or more late, and the host's last step before the deadline is itself a sleep
(`SdlHost::wait_until` sleeps to within 0.07 ms and spins only that last bit)."""
        )
    if not countdown_met:
        bench.note(
            """**The countdown** drifted by more than 10 ms over its nine steps: each step's
drawing and frame upload comes on top of its `delay(1000)`, as on the PC."""
        )
