"""Drawing on the virtual PC: bench/draw_bench (Google Benchmark) against writing every pixel of
the screen once."""

import csv

from measure import fixed, verdict

REFRESH_NS = 16666667
UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

SCREENS = (
    ("TryScreen", "the try screen with its chart (tryscreen, symbolarray, symbolchart)"),
    ("Reveal", "the reveal (everything it draws, its pauses free)"),
    ("AboutScreen", "the About screen with its nine countdown steps"),
)
GLYPHS = (("219", "full block"), ("3", "heart, as the reveal may show"))
# Before the drawing was reworked (each glyph pixel a run of its own, each circle column a
# square root) the three screens took 0.35 ms on a quiet machine, 0.56 ms on a loaded one.
SESSION_LIMIT_NS = 175000


def fastest(path):
    """Each benchmark's fastest repetition, real time in ns, from Google Benchmark's CSV (its
    "NAME_min" aggregate rows); a benchmark that failed has none."""
    with open(path, newline="") as f:
        lines = f.read().splitlines()
    # Google Benchmark writes its context before the CSV's own header.
    start = next(i for i, line in enumerate(lines) if line.startswith("name,"))
    times = {}
    for row in csv.DictReader(lines[start:]):
        name, real = row["name"], row["real_time"]
        if name.endswith("_min") and real:
            times[name[: -len("_min")]] = float(real) * UNIT_NS[row["time_unit"]]
    return times


def run(bench):
    bench.say("drawing on the virtual PC")
    # Repetitions in random order, so that a busy moment of the machine does not fall on one
    # benchmark only; the fastest of each is the least disturbed.
    csv_path = bench.path("draw.csv")
    bench.run(
        "draw",
        [
            bench.tool("draw_bench"),
            "--benchmark_repetitions=10",
            "--benchmark_enable_random_interleaving=true",
        ]
        + ["--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.05"]
        + [f"--benchmark_out={csv_path}", "--benchmark_out_format=csv"],
    )
    times = fastest(csv_path)

    def ns(name):
        if name not in times:
            bench.fail(f"draw_bench gave no figure for {name}")
        # One decimal, as the figures are shown and summed.
        return float(fixed(times[name], 1))

    def share(t, decimals):
        return fixed(100 * t / REFRESH_NS, decimals) + "%"

    limit = ns("WriteEveryPixel")
    bench.out("## Drawing", "")
    bench.out(
        "On the virtual PC (its waits take no time), with Google Benchmark: the fastest of 10 runs",
        "of each, all taken in random order.",
        "The baseline is writing every pixel of the 640×480 screen once, a row at a time: as fast as",
        "anything can fill the whole screen.",
        "",
    )
    rows = [
        [
            "writing every pixel once (baseline)",
            f"{fixed(limit / 1e3, 1)} µs",
            1,
            share(limit, 2),
            "",
            "",
        ]
    ]
    fill_missed = False
    for pattern, name in ((1, "solid"), (4, "pattern 4 (slashes)")):
        t = ns(f"FloodFillWholeScreen/pattern:{pattern}")
        r = fixed(t / limit, 2)
        met = float(r) <= 1.5
        fill_missed |= not met
        rows.append(
            [f"flood fill of the whole screen, {name}", f"{fixed(t / 1e3, 1)} µs", r, share(t, 2)]
            + ["≤ 1.5× the baseline", verdict(met)]
        )
    t = ns("FloodFillBall")
    rows.append(
        [
            "flood fill of the ball (slashes inside its rim, as the try screen paints it)",
            f"{fixed(t / 1e3, 1)} µs",
        ]
        + [fixed(t / limit, 2), share(t, 2), "", ""]
    )
    t = ns("FloodFillSmallRooms")
    rows.append(
        ["flood fill of a screen of 7×7 rooms with doors (an edge every 8 pixels, both ways)"]
        + [f"{fixed(t / 1e3, 1)} µs", fixed(t / limit, 1), share(t, 2), "", ""]
    )
    screens_missed = False
    session = 0.0
    for name, what in SCREENS:
        t = ns(name)
        part = fixed(100 * t / REFRESH_NS, 1)
        met = float(part) < 25
        screens_missed |= not met
        session = float(fixed(session + t, 1))
        rows.append(
            [what, f"{fixed(t / 1e6, 3)} ms", fixed(t / limit, 1), f"{part}%"]
            + ["well under one refresh (< 25%)", verdict(met)]
        )
    session_met = session <= SESSION_LIMIT_NS
    screens_missed |= not session_met
    rows.append(
        [
            "a whole session's drawing (the three above)",
            f"{fixed(session / 1e6, 3)} ms",
            fixed(session / limit, 1),
        ]
        + [share(session, 1), "≤ 0.175 ms, half the 0.35 ms before", verdict(session_met)]
    )
    for code, what in GLYPHS:
        t = ns(f"GlyphSize15/code:{code}")
        rows.append(
            [
                f"a glyph of font 0 at size 15 (120×120), {what}",
                f"{fixed(t / 1e3, 1)} µs",
                fixed(t / limit, 2),
            ]
            + [share(t, 3), "", ""]
        )
    bench.table(
        ["what", "time", "× the baseline", "share of a 16.7 ms refresh", "target", "met"], rows
    )
    bench.out("")
    if fill_missed:
        bench.note(
            """**The whole-screen flood fill** is over 1.5× the baseline. Such a fill paints the
rows without its border colour (by their colour record, `Framebuffer::row_colours`) whole and
together: one `memset` for a solid pattern, the pattern's eight rows copied and doubled for
the others. What is left is the fill's bookkeeping of the seed row and, on a busy machine, the
memory's own speed, which the baseline meets with the same kind of write."""
        )
    if screens_missed:
        bench.note(
            """**A screen took a quarter of a refresh or more, or a session's drawing over
0.175 ms**: see the drawing table."""
        )
