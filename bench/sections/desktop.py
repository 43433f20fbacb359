"""The desktop program against a minimal one, in real windows under the run's X server: its CPU
while it waits (the ball, the bar, the countdown, and with a sound output running), its exec to
the first frame and peak memory over many starts, and where its extra memory is."""

import collections
import re
import time

from harness.x import Window, await_window
from measure import TICKS, cpu_percent, fixed, median, peak_rss_kb, ratio, spread, verdict

TITLE = "Vellmora I"
MINIMAL = "Minimal SDL"
MEASURE_S = 6
STARTS = 15
# Where the peak memory of a start is taken: both programs have their sound output open by then.
PEAK_AFTER_S = 0.75
# The About screen's countdown lasts 9 s; the session's peak memory is taken just before its end.
BEFORE_THE_END_S = 8.6
MAPPING = re.compile(r"[0-9a-f]+-[0-9a-f]+ ")
LIBRARIES = ("/usr/lib/x86_64-linux-gnu/", "/lib/x86_64-linux-gnu/")

Idle = collections.namedtuple("Idle", "minimal minimal_poll minimal_audio ball_audio")
Starts = collections.namedtuple("Starts", "frames rss mappings machine_sound")


def cpu(bench, process, what):
    """The process's CPU over the next MEASURE_S s, in % of one core with 2 decimals."""
    value = cpu_percent(process.pid, MEASURE_S)
    if value is None:
        bench.fail(what, process)
    return fixed(value, 2)


def window_of(bench, process, title):
    wid = await_window(process, title, 10)
    if wid is None:
        bench.fail(f'no window named "{title}"', process)
    return Window(bench.test, wid)


def whole_session(bench):
    """A whole session: the ball waits, the bar waits, the countdown, each's CPU; the peak memory
    just before the program ends by itself. {ball, bar, countdown: CPU}, peak KiB."""
    session, _ = bench.start_watched("session", TITLE, [bench.program])
    window = window_of(bench, session, TITLE)
    time.sleep(1)  # the first frame's work is over: the ball waits
    figures = {"ball": cpu(bench, session, "session: the program ended while the ball waited")}
    window.key("Return")
    bench.await_screen("session", TITLE, 122, 266, "ffffff", session)
    time.sleep(1.5)  # the reveal's beeps and pause are over: the bar waits
    figures["bar"] = cpu(bench, session, "session: the program ended while the bar waited")
    window.key("x")
    x_at = time.monotonic()
    bench.await_screen("session", TITLE, 5, 5, "aaaaaa", session)
    time.sleep(0.5)  # the About screen is drawn: the countdown runs
    figures["countdown"] = cpu(bench, session, "session: the program ended during the countdown")
    time.sleep(max(0.0, x_at + BEFORE_THE_END_S - time.monotonic()))
    rss = peak_rss_kb(session.pid)
    if rss is None:
        bench.fail("session: the program ended before 9 s of countdown", session)
    status = session.wait(5)
    if status is None:
        bench.fail("session: still running 5 s after the countdown", session)
    if status != 0:
        bench.fail(f"session: exit status {status}", session)
    return figures, rss


def idle_cpu(bench, name, title, argv, what):
    process, _ = bench.start_watched(name, title, argv)
    time.sleep(1)
    value = cpu(bench, process, what)
    bench.stop(process)
    return value


def idle_baselines(bench):
    """The minimal program asleep in SDL_WaitEvent and as a plain loop of 1 ms sleeps; and, with
    a sound output running (SDL's dummy one, on any machine), what our speaker's stream adds
    while the ball waits, against the minimal program keeping the same stream open."""
    minimal = bench.tool("minimal_sdl")
    dummy = ["env", "SDL_AUDIODRIVER=dummy"]
    return Idle(
        minimal=idle_cpu(bench, "minimal", MINIMAL, [minimal], "minimal_sdl ended"),
        minimal_poll=idle_cpu(
            bench, "minimal-poll", MINIMAL, [minimal, "--poll"], "minimal_sdl --poll ended"
        ),
        ball_audio=idle_cpu(
            bench, "speaker", TITLE, dummy + [bench.program], "speaker: the program ended"
        ),
        minimal_audio=idle_cpu(
            bench,
            "minimal-audio",
            MINIMAL,
            dummy + [minimal, "--audio"],
            "minimal_sdl --audio ended",
        ),
    )


def resident_by_mapping(bench, pid):
    """Resident KiB of the process by what is mapped there: a file's path, or [anon] for the heap,
    the stacks and anonymous memory; the program itself as [program]."""
    programs = (bench.program, bench.tool("minimal_sdl"))
    kb = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if MAPPING.match(line):
                name = fields[5] if len(fields) >= 6 else "[anon]"
                if name.startswith(("[heap", "[stack")):
                    name = "[anon]"
                if name in programs:
                    name = "[program]"
            elif fields[0] == "Rss:":
                kb[name] += int(fields[1])
    return kb


def start_and_peak(bench, who, driver, run):
    """One start of ours or the minimal program (which opens its output as ours does, once its
    first frame is out), with SDL's dummy sound output or the machine's: the exec to its first
    frame, its peak memory PEAK_AFTER_S later, and its memory by mapping then."""
    env = ["env"] + (["SDL_AUDIODRIVER=dummy"] if driver == "dummy" else [])
    name = f"start-{who}-{driver}-{run}"
    if who == "ours":
        process, frame = bench.start_watched(name, TITLE, env + [bench.program])
    else:
        process, frame = bench.start_watched(
            name, MINIMAL, env + [bench.tool("minimal_sdl"), "--audio"]
        )
    time.sleep(PEAK_AFTER_S)
    rss = peak_rss_kb(process.pid)
    if rss is None:
        bench.fail(f"{name}: ended before its peak memory was taken", process)
    mapping = resident_by_mapping(bench, process.pid)
    bench.stop(process)
    return frame, rss, mapping


def machine_sound(bench):
    """What SDL found for the machine's sound output, in ours' own words when it found none."""
    for stream in ("out", "err"):
        with open(bench.path(f"start-ours-machine-1.{stream}"), errors="replace") as f:
            for line in f:
                if line.startswith("vellmora: no sound: "):
                    return f'none here, "{line.rstrip().removeprefix("vellmora: no sound: ")}"'
    return "the one SDL opened"


def starts(bench):
    """STARTS starts of each, taken in turn, with each sound output."""
    frames, rss, mappings = collections.defaultdict(list), collections.defaultdict(list), {}
    for run in range(1, STARTS + 1):
        for driver in ("dummy", "machine"):
            for who in ("ours", "minimal"):
                frame, peak, mapping = start_and_peak(bench, who, driver, run)
                frames[who, driver].append(frame)
                rss[who, driver].append(peak)
                if run == 1:
                    mappings[who, driver] = mapping
    return Starts(frames, rss, mappings, machine_sound(bench))


def memory_gap(ours, minimal):
    """The rows of where ours holds more resident memory than the minimal program."""
    only = {n: kb for n, kb in ours.items() if n not in minimal}
    shared, more = 0, []
    for n in sorted(ours):
        if n in minimal and not n.startswith("["):
            d = ours[n] - minimal[n]
            shared += d
            if d >= 32:
                more.append(f"{n} {d:+d}")
    shared -= sum(kb for n, kb in minimal.items() if n not in ours)
    names = ", ".join(f"{n} {kb}" for n, kb in sorted(only.items()))
    rows = [
        [
            "the program itself (its code and data, the C++ run-time linked in)",
            ours["[program]"] - minimal["[program]"],
        ],
        [
            "heap, stacks and anonymous memory (the screen, the fonts, the speaker;"
            " SDL's texture and buffers are in both)",
            ours["[anon]"] - minimal["[anon]"],
        ],
        [f"libraries only ours loads ({names or 'none'})", sum(only.values())],
        [
            "libraries both load, the pages ours touches beyond the minimal one's "
            f"({', '.join(more) or 'none over 32 KiB'})",
            shared,
        ],
    ]
    for row in rows:
        for prefix in LIBRARIES:
            row[0] = row[0].replace(prefix, "")
        row[1] = f"{row[1]:+d}"
    return rows


def cpu_table(bench, session, idle):
    """The CPU table; (the ball or the bar missed, the countdown missed)."""
    bench.out("## The desktop program", "")
    bench.out(
        "The real program (`vellmora`) in a real window under Xvfb, against `bench/minimal_sdl`, built",
        "beside it: a window of the same size, one white frame presented, then asleep in",
        "SDL_WaitEvent. Both draw with SDL's software renderer into the X server's shared memory",
        "(SDL's default would be OpenGL, under Xvfb Mesa's software rasteriser). CPU is the process's"
        " user and system time (/proc/PID/stat) over wall time,",
        f"{MEASURE_S} s each, in % of one core.",
        "",
    )
    poll = float(idle.minimal_poll)
    rows, poll_missed, countdown_missed = [], False, False
    for key, what in (
        ("ball", "the ball waits"),
        ("bar", "the bar waits (after Enter)"),
        ("countdown", "the countdown (after X)"),
    ):
        v = session[key]
        met = float(v) < 1
        if not met:
            if key == "countdown":
                countdown_missed = True
            else:
                poll_missed = True
        rows.append(
            [
                what,
                f"{v}%",
                f"{idle.minimal}%",
                f"{idle.minimal_poll}%",
                ratio(float(v), poll, 2, 0.01),
            ]
            + ["< 1%", verdict(met)]
        )
    rows.append(
        ["the ball waits, with a sound output running (SDL's dummy driver)", f"{idle.ball_audio}%"]
        + [
            f"{idle.minimal_audio}% (with the same stream open)",
            "",
            ratio(float(idle.ball_audio), poll, 2, 0.01),
        ]
        + ["< 1%", verdict(float(idle.ball_audio) < 1)]
    )
    header = [
        "while",
        "ours",
        "minimal program asleep",
        "minimal program polling every 1 ms",
        "ours ÷ polling loop",
    ]
    bench.table(header + ["target", "met"], rows)
    bench.out("")
    return poll_missed, countdown_missed


def starts_table(bench, found, session_rss):
    """The table of starts; the ratios of the medians {(figure, driver): ratio}."""

    def ratio_of_medians(figures, driver):
        return ratio(median(figures["ours", driver]), median(figures["minimal", driver]), 2)

    def each_ratio(figures, driver):
        pairs = zip(figures["ours", driver], figures["minimal", driver])
        return spread([float(fixed(a / b, 3)) for a, b in pairs], 2)

    def mib(values):
        return spread([float(fixed(v / 1024, 2)) for v in values], 2)

    frames, rss = found.frames, found.rss
    ratios = {
        (what, driver): ratio_of_medians(figures, driver)
        for what, figures in (("frame", frames), ("rss", rss))
        for driver in ("dummy", "machine")
    }
    session_ratio = ratio(session_rss, median(rss["minimal", "machine"]), 2)
    bench.out(
        f"Exec to the first frame and peak memory: {STARTS} starts of each, taken in turn, against",
        "`bench/minimal_sdl --audio`, which draws as ours does (a 640×480 window, SDL's software",
        "renderer, a streaming ARGB8888 texture of 640×480 written whole, copied and presented once)",
        "and then opens a sound output as ours does, once its first frame is out (48 kHz mono floats).",
        "The peak memory is VmHWM 0.75 s after the first frame, both with the output open.",
        "Each start's ratio is to the minimal program's start that came right after it.",
        "",
    )
    r = ratios
    rows = [
        [
            "exec to the first frame on the screen, SDL_AUDIODRIVER=dummy",
            f"{spread(frames['ours', 'dummy'], 1)} ms",
        ]
        + [
            f"{spread(frames['minimal', 'dummy'], 1)} ms",
            r["frame", "dummy"],
            each_ratio(frames, "dummy"),
        ]
        + ["≤ 1.1", verdict(float(r["frame", "dummy"]) <= 1.1)],
        ["peak resident memory, SDL_AUDIODRIVER=dummy", f"{mib(rss['ours', 'dummy'])} MiB"]
        + [f"{mib(rss['minimal', 'dummy'])} MiB", r["rss", "dummy"], each_ratio(rss, "dummy")]
        + ["≤ 1.15", verdict(float(r["rss", "dummy"]) <= 1.15)],
        [f"exec to the first frame, the machine's sound output ({found.machine_sound})"]
        + [
            f"{spread(frames['ours', 'machine'], 1)} ms",
            f"{spread(frames['minimal', 'machine'], 1)} ms",
        ]
        + [r["frame", "machine"], each_ratio(frames, "machine"), "", ""],
        ["peak resident memory, the machine's sound output", f"{mib(rss['ours', 'machine'])} MiB"]
        + [
            f"{mib(rss['minimal', 'machine'])} MiB",
            r["rss", "machine"],
            each_ratio(rss, "machine"),
            "",
            "",
        ],
        [
            "peak resident memory, ours just before the end of the whole session above"
            " (the machine's sound output; one session)",
            f"{fixed(session_rss / 1024, 2)} MiB",
            "the median above",
            session_ratio,
            "",
            "≤ 1.15",
            verdict(float(session_ratio) <= 1.15),
        ],
    ]
    header = [
        "",
        "ours: min / median / max",
        "minimal program: min / median / max",
        "ratio of the medians",
    ]
    bench.table(header + ["each start's ratio: min / median / max", "target", "met"], rows)
    bench.out("")
    bench.out(
        "The first frame is on the screen when the X server shows white at (600, 400) of the window",
        "(`bench/first_frame` polls it every millisecond; both programs are watched the same way).",
        "For ours that is the finished try screen, which is also the first frame the window shows.",
        "",
    )
    return ratios


def memory_table(bench, found):
    bench.out(
        "Where ours holds more resident memory than the minimal program (VmRSS by mapping in",
        "/proc/PID/smaps, 0.75 s after the first frame of the first start with SDL_AUDIODRIVER=dummy):",
        "",
    )
    gap = memory_gap(found.mappings["ours", "dummy"], found.mappings["minimal", "dummy"])
    bench.table(["what", "KiB, ours − minimal"], gap)
    bench.out("")


def the_gap(bench, idle):
    bench.out("### What remains of the gap", "")
    bench.out(
        "Looked into with an LD_PRELOAD shim timing each SDL call, `strace -f -tt`, `LD_DEBUG=statistics`",
        "and /proc/PID/smaps (figures from those runs).",
        "The start: both spend some 20 ms in SDL's video start (the X connection, its extensions, the",
        "input method, a D-Bus session) and some 2.5 ms in the first present (the X server takes the",
        "window's 1.2 MB of shared memory for the first time); those are SDL's and the X server's.",
        "Ours adds two round trips to the X server that the minimal program does not make: the",
        "desktop's usable area, for the window's whole scale (SDL_GetDisplayUsableBounds, about",
        "0.4 ms), and the window's minimum size, which SDL sets by reading the window's size hints",
        "back first (SDL_SetWindowMinimumSize, about 0.4 ms); then the try screen's drawing and the",
        "conversion of the screen into the texture, 0.2 to 0.3 ms each. Its window is created hidden",
        "and mapped with the finished try screen, at the program's first wait, so the first frame",
        "presented is the only one drawn before it (the blank screen initgraph leaves is never shown",
        "on its own).",
        "The memory: ours holds its 640×480 screen (300 KiB, in the heap) and its code and data",
        "with the part of the C++ run-time it uses; libpng and zlib, which only the screenshots need,",
        "cost their mapped pages (some 90 KiB each); and its drawing and SDL's text input touch more",
        "pages of libm, libc and Xlib. Over a whole session these grow by some 0.4 MiB: more of",
        "libc and libm for the reveal and the About screen, Xlib's text conversion module at the first",
        "key, and, where no sound output can be had, ALSA's configuration read again at each key",
        "(the speaker tries the output again then). SDL's texture and its window surface are in",
        "both figures alike, as is everything SDL, Xlib and the sound libraries load.",
        "",
    )
    bench.out(
        "What limits the minimal program's own figures: asleep in SDL_WaitEvent it wakes only for",
        f"X events, so its CPU is what the measurement can resolve (1/{TICKS} s of CPU over {MEASURE_S} s,",
        f"0.2%); polling every 1 ms it pays {idle.minimal_poll}% for a thousand wake-ups a second on this",
        "virtual machine, whose timer wake-ups are dear.",
        "",
    )


def notes(bench, session, idle, missed, ratios):
    poll_missed, countdown_missed = missed
    if poll_missed:
        bench.note(
            f"""**CPU while the ball or the bar waits** ({session["ball"]}% and {session["bar"]}%) is the price of the
program's busy polling: the ball wait and the choice bar call `kbhit` and the mouse in a tight
loop, and the desktop host answers every poll that found nothing with one sleep on the X
connection (`SdlHost::idle`, src/pc/host/sdl/sdl_host.cpp): 1 ms for the first 250 ms after
any input, 20 ms from then on. On this virtual machine a loop of 1 ms sleeps alone costs
{idle.minimal_poll}%; what remains here is fifty to a hundred wake-ups a second and the quiet pumps
of SDL's event queue every 50 ms. Longer pauses would cost nothing in latency (input ends
them at once)."""
        )
    if countdown_missed:
        bench.note(
            f"""**CPU during the countdown** ({session["countdown"]}%) is not the wait: `delay(1000)` sleeps in
SDL_WaitEventTimeout with a handful of wake-ups a second. It is the one frame a second: the
host converts the whole 640×480 screen to ARGB and SDL's software renderer copies it into the
X server's shared memory. Uploading only the rows that changed would cut that (the
framebuffer would have to keep track of them)."""
        )
    frame, frame_machine = ratios["frame", "dummy"], ratios["frame", "machine"]
    if float(frame) > 1.1:
        bench.note(
            f"""**Exec to the first frame** was {frame}× the minimal program's (SDL_AUDIODRIVER=dummy;
{frame_machine}× with the machine's sound output): see "What remains of the gap" under
"The desktop program"."""
        )
    rss, rss_machine = ratios["rss", "dummy"], ratios["rss", "machine"]
    if float(rss) > 1.15:
        bench.note(
            f"""**Peak memory** was {rss}× the minimal program's (SDL_AUDIODRIVER=dummy;
{rss_machine}× with the machine's sound output): see the table of where ours holds more, and
"What remains of the gap", under "The desktop program"."""
        )
    # The stream's own share, where it is large enough to tell from the polling.
    if float(idle.ball_audio) >= 1:
        bench.note(
            f"""**With a sound output running** the ball wait cost {idle.ball_audio}%; a sound stream like
the speaker's costs {idle.minimal_audio}% on its own (the minimal program with the same stream open).
The speaker's buffers are 512 samples (about 11 ms; the tones are placed in them to the
sample, so their length does not matter for timing): SDL's audio thread wakes some 90 times a
second even in silence, and SDL2 keeps a paused device's thread running too. Longer buffers
make closing the program wait longer for a tone's fade-out (1024 samples doubled it to
70-90 ms); closing the device after a long silence and opening it again at the next tone
would take the cost away, at the price of the opening time before that tone."""
        )


def run(bench):
    bench.x()
    bench.say("the desktop program under Xvfb (about a minute)")
    session, session_rss = whole_session(bench)
    idle = idle_baselines(bench)
    found = starts(bench)
    missed = cpu_table(bench, session, idle)
    ratios = starts_table(bench, found, session_rss)
    memory_table(bench, found)
    the_gap(bench, idle)
    notes(bench, session, idle, missed, ratios)
