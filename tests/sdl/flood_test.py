#!/usr/bin/python3
"""A flood of keys against the real program in a real X window (Xvfb), typed through XTest as a
keyboard types them: the keys the PC's 15-key buffer cannot hold are dropped as they come, so
the program is idle again soon after the last key, its memory is what it was, and the window's
own keys and the keys after the flood still work.

Usage: flood_test.py CASE PROGRAM KEY_FLOOD [sanitized]
  flood   100,000 keys in a second at the ball wait: idle again within 5 s of the last key,
          resident memory (and its peak) within 1 MiB of before, then Enter shows the reveal
  chords  Ctrl+Alt+F in the middle of such a flood changes the scale; Enter after it reveals
          (had a modifier's release been lost, it would be Alt+Enter)
KEY_FLOOD (key_flood.c) types the keys ("none" where it could not be built: skipped).
sanitized: PROGRAM is built with the sanitizers, whose allocator holds freed memory back for a
while (AddressSanitizer's quarantine): its memory is shown, not judged.
The CPU and memory figures are printed for whoever reads the log; bench/sections/flood.py
measures them against a baseline.
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import sys
import time

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need  # noqa: E402
from harness.core import memory_kib  # noqa: E402
from harness.x import expect_window, start_x  # noqa: E402

TITLE = "Vellmora I"
KEYS = 100_000
FLOOD_S = 1.0
# Generous, so that a loaded machine passes: the fault they catch took minutes.
IDLE_WITHIN_S = 5.0
# Idle: at most this share of one core over a window of IDLE_WINDOW_S (the waiting ball takes
# well under 1 %).
IDLE_SHARE = 0.05
IDLE_WINDOW_S = 0.5
MEMORY_KIB = 1024
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of every thread of the process so far, in seconds."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        stat = f.read()
    fields = stat[stat.rindex(b")") + 2 :].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def setup(t, program, key_flood):
    need(t.me, "Xvfb", "xdotool", "import")
    if not os.access(key_flood, os.X_OK):
        print(f"{t.me}: skipped, key_flood was not built (Xlib's XTest headers, libxtst-dev)")
        sys.exit(77)
    start_x(t)
    os.environ["SDL_AUDIODRIVER"] = "dummy"
    process = t.start("vellmora", [program])
    window = expect_window(t, process, TITLE)
    # The first frames' work is over: the ball waits, and the program is idle.
    time.sleep(1.0)
    return process, window


def type_keys(t, key_flood, window, name, count, seconds=0.0, key="a"):
    """Types the keys and returns when the X server has taken the last of them (time.time())."""
    typist = t.start(name, [key_flood, window.id, str(count), str(seconds), key])
    status = typist.wait(60)
    if status != 0:
        t.give_up(f"key_flood {key} x {count}: status {status}", typist)
    with open(t.path(f"{name}.out")) as f:
        return float(f.read().split()[0])


def await_idle(t, process, since, limit):
    """Seconds from `since` (time.time()) until the program's CPU over IDLE_WINDOW_S is at most
    IDLE_SHARE of a core; None if it was not within `limit` s of `since`."""
    while time.time() - since < limit:
        before = cpu_seconds(process.pid)
        time.sleep(IDLE_WINDOW_S)
        if not process.alive():
            t.give_up("the program ended during the flood", process)
        if cpu_seconds(process.pid) - before <= IDLE_SHARE * IDLE_WINDOW_S:
            return time.time() - since - IDLE_WINDOW_S
    return None


def flood(t, program, key_flood, sanitized=""):
    process, window = setup(t, program, key_flood)
    rss_before, peak_before = memory_kib(process.pid)
    cpu_before = cpu_seconds(process.pid)
    started = time.time()
    last_key = type_keys(t, key_flood, window, "flood", KEYS, FLOOD_S)
    idle_after = await_idle(t, process, last_key, IDLE_WITHIN_S)
    cpu_used = cpu_seconds(process.pid) - cpu_before
    rss_after, peak_after = memory_kib(process.pid)
    t.say(
        f"{KEYS} keys in {last_key - started:.2f} s: {cpu_used:.2f} s of CPU, "
        f"idle {'-' if idle_after is None else f'{max(0.0, idle_after):.2f}'} s after the "
        f"last key; resident {rss_before} -> {rss_after} KiB, peak {peak_before} -> {peak_after} KiB"
    )
    if idle_after is None:
        t.fail(f"still busy {IDLE_WITHIN_S:.0f} s after the last key")
    if sanitized:
        t.say(f"{t.me} {t.case}: a sanitizer build: its memory is not judged")
    else:
        if abs(rss_after - rss_before) > MEMORY_KIB:
            t.fail(f"resident memory went from {rss_before} to {rss_after} KiB")
        if peak_after - peak_before > MEMORY_KIB:
            t.fail(f"the peak of resident memory went from {peak_before} to {peak_after} KiB")
    type_keys(t, key_flood, window, "enter", 1, key="Return")
    if not window.await_pixel("reveal", 122, 266, "ffffff", 5):
        t.fail("Enter after the flood showed no reveal within 5 s")


def chords(t, program, key_flood, _sanitized=""):
    process, window = setup(t, program, key_flood)
    # At 1000x700 the whole scale leaves (100, 50) in the black frame; the fit scale puts the try
    # screen's white background there (window_test.py's fit case has the same geometry).
    window.resize(1000, 700)
    if not window.await_pixel("integer", 100, 50, "000000", 3):
        t.give_up("the whole scale's frame is not black at (100, 50)", process)
    typist = t.start("flood", [key_flood, window.id, str(KEYS), str(FLOOD_S), "a"])
    time.sleep(FLOOD_S / 3)
    type_keys(t, key_flood, window, "chord", 1, key="Control_L+Alt_L+f")
    if typist.wait(60) != 0:
        t.give_up("the flood could not be typed", typist)
    if not window.await_pixel("fit", 100, 50, "ffffff", IDLE_WITHIN_S):
        t.fail("Ctrl+Alt+F typed during the flood did not change the scale")
    type_keys(t, key_flood, window, "enter", 1, key="Return")
    # The reveal's white ball at the fit scale: 933x700 from (33, 0).
    x, y = int(33 + 122.5 * 933 / 640), int(266.5 * 700 / 480)
    if not window.await_pixel("reveal", x, y, "ffffff", 5):
        t.fail("Enter after the flood and the chord showed no reveal within 5 s")
    if not process.alive():
        t.fail("the program ended")


if __name__ == "__main__":
    main("sdl_flood", {"flood": flood, "chords": chords}, kept="screenshots and logs kept in")
