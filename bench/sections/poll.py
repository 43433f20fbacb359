"""The input latency of the desktop host's polls: bench/poll_latency, in a window under the run's
X server, against a bare loop of 1 ms sleeps and the X server's own round trip."""

from measure import ratio, verdict

LIMIT_MS = 2


def figures(text):
    """poll_latency's lines, each "NAME FIGURE...", as {NAME: [FIGURE...]} (the figures as written)."""
    lines = {}
    for line in text.splitlines():
        fields = line.split()
        if fields:
            lines[fields[0]] = fields[1:]
    return lines


def run(bench):
    bench.x()
    bench.say("input latency of the polls")
    lines = figures(bench.run("poll", [bench.tool("poll_latency")]))
    try:
        idle, floor = lines["poll_cpu"][:2]
        lmed, l95, lmax, moves = lines["latency"][:4]
        pmed, p95, pmax = lines["round_trip"][:3]
    except (KeyError, ValueError):
        bench.fail(f"poll_latency gave no figures: {lines}")
    bench.out("## Polls on the desktop host", "")
    bench.out(
        "`bench/poll_latency`: the keyboard and mouse polled in a loop as the ball wait does, in",
        "process, for 3 s with nothing arriving, against a bare loop of 1 ms sleeps in the same",
        f"process; then {moves} pointer moves over the window, made through a second connection to",
        "the X server 300 to 600 ms apart (long enough for the polls to settle into their longer",
        "pauses), each timed until a mouse read reports the new place. The baseline is the X",
        "server's round trip for the move request itself (XWarpPointer and XSync), in the same run.",
        "",
    )
    rows = [
        ["CPU of the idle polls", f"{idle}% of one core", f"a bare 1 ms sleep loop: {floor}%"]
        + [ratio(float(idle), float(floor), 2, 0.01), "", ""]
    ]
    for what, v, b in (
        ("median", lmed, pmed),
        ("95th percentile", l95, p95),
        ("worst", lmax, pmax),
    ):
        rows.append(
            [
                f"input to poll, {what}",
                f"{v} ms",
                f"the move's round trip: {b} ms",
                ratio(float(v), float(b), 2, 0.01),
            ]
            + [f"within {LIMIT_MS} ms", verdict(float(v) <= LIMIT_MS)]
        )
    bench.table(["", "figure", "baseline", "ratio", "target", "met"], rows)
    if float(lmax) > LIMIT_MS:
        bench.note(
            f"""**Input to poll** took {lmax} ms at worst (median {lmed} ms). The time is measured from
the move's request, so the X server's handling of it is part of it (its round trip: median
{pmed} ms, worst {pmax} ms). The rest is the poll's thread waking: it sleeps in poll(2) on the X
connection and is woken by the event itself, with nothing in between but SDL reading the
event, so what remains is the machine's wake-up of a thread asleep for up to 20 ms, which on
this virtual machine seems to take about a millisecond (not measured on its own)."""
        )
    bench.out("")
