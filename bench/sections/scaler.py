"""A frame of the window at each scale: bench/scaler_bench at a 1920x1080 window on SDL's dummy
video driver, and the fit scale's sharp scaler alone."""

from measure import verdict

LIMIT_MS = 0.5


def sharp_scaler_ms(table):
    """The median of scaler_bench's row for the sharp scaler alone (its third cell), or None."""
    for line in table:
        if "sharp scaler alone" in line:
            cells = line.split("|")
            if len(cells) > 3:
                return cells[3].replace("ms", "").strip()
    return None


def run(bench):
    bench.say("a frame of the window at 1920x1080, at each scale")
    table = bench.run("scaler", [bench.tool("scaler_bench"), 1920, 1080, 15, 20]).splitlines()
    bench.out("## A frame of the window at each scale", "")
    bench.out(
        "`scaler_bench`: the desktop host's frame on SDL's software renderer at a 1920x1080 window",
        "(SDL's dummy driver: the window system's own copy to the screen, alike for all, left out),",
        "the screen changed before each frame or not, in alternating rounds; and the fit scale's",
        "sharp scaler alone, making its 1440x1080 picture into memory.",
        "",
    )
    bench.out(*table)
    scaler_ms = sharp_scaler_ms(table)
    if not scaler_ms:
        bench.fail("scaler_bench gave no figure")
    met = float(scaler_ms) <= LIMIT_MS
    bench.out(
        "",
        "Target: the sharp scaler's picture well under a millisecond (at most 0.5 ms, median):",
        f"{verdict(met)} ({scaler_ms} ms). The rest of a fit frame is SDL's: the bars,",
        "and the copy of the picture (1.27 times the pixels of the whole scale's) to the window.",
        "",
    )
    if not met:
        bench.note(
            f"""**The sharp scaler took over 0.5 ms** for a
1440x1080 picture ({scaler_ms} ms, median): see "A frame of the window at each scale"."""
        )
