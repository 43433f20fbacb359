"""The program on a sound server of its own (a PulseAudio daemon, tests/harness/sound.py), in a
window under the run's Xvfb: the CPU of the program and the server while the program waits,
whether it keeps a stream on the server in silence, the time from a key to its tone at the sink
(bench/key_watch, bench/key_to_tone), and what opening the output again costs
(bench/audio_reopen). About three and a half minutes.

The waits are measured at set moments after what the program last heard or played (3 s after
the window appeared, 2.5 s after the tones ended, ...): those moments are the measurement's own,
so they are slept to; everything the run waits for (the first frame, the recording, the watcher,
the program's end) is waited for as it happens, each with a limit.
"""

import collections
import functools
import os
import time

import measure
from harness import GiveUp, wait_until
from harness.sound import start_sound
from harness.x import Window, visible_windows
from measure import fixed, median, spread, verdict

TITLE = "Vellmora I"
RATE = 48000
# The program's sound goes to our server and nowhere else, at the volume it chooses itself.
PULSE = {"SDL_AUDIODRIVER": "pulseaudio"}
CLEARED = ("VELLMORA_VOLUME", "SDL_AUDIO_DEVICE_NAME")

WAITS = (
    ("ball", "the ball waits (3 s after the window appeared)"),
    ("bar", "the bar waits (2.5 s after the tones ended)"),
    ("countdown", "the About screen's countdown (2.7 s after X)"),
)
REOPEN = (
    ("open", "SDL_OpenAudioDevice and unpausing"),
    ("first_callback", "from the open to the first callback"),
    ("close", "SDL_CloseAudioDevice"),
)

Pair = collections.namedtuple("Pair", "capture after_silence after_tone")
# A line of key_to_tone: the key's log, then its figures in ms (`since` None when no reveal came
# before the key).
Latency = collections.namedtuple("Latency", "log latency look since length_error")


def latency(line):
    """A line of key_to_tone as a Latency."""
    log, figure, look, since, length_error = line.split()
    return Latency(
        log, float(figure), float(look), None if since == "-" else float(since), float(length_error)
    )


def sleep_until(moment, seconds=0.0):
    """Sleeps until `seconds` after `moment` (time.monotonic), unless that has passed."""
    left = moment + seconds - time.monotonic()
    if left > 0:
        time.sleep(left)


def joined(a, b):
    """Two spans as one: their seconds and each process's ticks added."""
    return measure.Span(a.seconds + b.seconds, [x + y for x, y in zip(a.ticks, b.ticks)])


def percent(spans, which):
    """The CPU of the processes at indices `which` over all the spans, % of one core."""
    return measure.span_percent(functools.reduce(joined, spans), which)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Session:
    """One run of the program on the server: its process, its window, and the moment its first
    frame was seen."""

    def __init__(self, bench, name):
        self.process, _ = bench.start_watched(name, TITLE, [bench.program], env=PULSE)
        self.shown = time.monotonic()
        ids = visible_windows(TITLE)
        if not ids:
            bench.fail(
                f'{name}: no visible window named "{TITLE}" after its first frame', self.process
            )
        self.window = Window(bench.test, ids[0])


class Measured:
    """The measurements of the section, as they are made; `write` turns them into its results."""

    def __init__(self, bench, server):
        self.bench, self.server = bench, server
        self.server_pids = [p.pid for p in server.processes]
        self.cpu = collections.defaultdict(list)  # what -> Span of [the program, the server's...]
        self.streams = []  # (wait, the number of streams playing, or None when pactl had no answer)
        self.pairs = []
        self.t_to_enter = []  # ms from T to the second Enter of each pair
        self.watchers = 0  # names the key watchers' logs

    # --- the pieces ---

    def span(self, into, seconds, process, gone):
        """The CPU of `process` and the server over the next `seconds`, kept under `into`; the
        run fails, saying `gone`, when one of them ends meanwhile."""
        span = measure.cpu_span([process.pid, *self.server_pids], seconds)
        if span is None:
            self.bench.fail(gone, process, *self.server.processes)
        self.cpu[into].append(span)

    def note_streams(self, wait):
        """Whether the program has a stream on the server, for the wait named."""
        streams = self.server.streams()
        self.streams.append((wait, None if streams is None else len(streams)))

    def record(self, name):
        """The sink's monitor recorded into the scratch folder's `name`, from a fifth of a second
        before we go on."""
        recorder = self.server.record(name)
        path = self.bench.path(name)

        def started():
            try:
                return os.path.getsize(path) // 4 >= RATE // 5
            except OSError:
                return False

        if not wait_until(started, 10, watched=[recorder]):
            self.bench.fail("the recording did not start within 10 s", recorder)
        return recorder

    def watched_key(self, session, capture, key, log, before, after):
        """Sends `key` to the window while key_watch notes when it arrives and how the recording
        `capture` grows, into `log`; `before` and `after` are key_watch's seconds around the key.
        Returns the moment just before the key."""
        self.watchers += 1
        name = f"key_watch-{self.watchers}"
        watcher = self.bench.start(
            name,
            [
                self.bench.tool("key_watch"),
                session.window.id,
                self.bench.path(capture),
                self.bench.path(log),
            ]
            + [before, after],
        )
        out = self.bench.path(f"{name}.out")
        if not wait_until(lambda: "ready" in read(out), 5, step=0.01, watched=[watcher]):
            self.bench.fail("key_watch did not get ready within 5 s", watcher)
        sent = time.monotonic()
        session.window.key(key)
        # key_watch gives up by itself 10 s after it got ready.
        if watcher.wait(before + after + 15) != 0:
            self.bench.fail("key_watch saw no key", watcher, session.process)
        return sent

    def reveal_pair(self, session, name):
        """A reveal after a long silence (i), then T within a few tenths of a second of its tones'
        end and the next reveal (ii), recorded into capture-NAME.raw. Ends with the second
        reveal's tones over and the recording stopped; returns the moment of the second key. The
        tones end 30 ms + 900 ms (and the drawing between) after the key."""
        capture = f"capture-{name}.raw"
        recorder = self.record(capture)
        logs = (f"keys-{name}-i.log", f"keys-{name}-ii.log")
        first = self.watched_key(session, capture, "Return", logs[0], 0.3, 0.3)
        sleep_until(first, 1.05)
        t_at = time.monotonic()
        session.window.key("t")
        second = self.watched_key(session, capture, "Return", logs[1], 0.1, 0.3)
        self.t_to_enter.append(1000 * (second - t_at))
        sleep_until(second, 1.3)
        self.bench.stop(recorder)
        self.pairs.append(Pair(*(self.bench.path(p) for p in (capture, *logs))))
        return second

    def countdown(self, session, part):
        """The About screen's countdown: X; a span from 0.3 s to 1.9 s into its 9 s (`open-PART`),
        while the output may still be open after the key; the streams 2.5 s in; a span from
        2.7 s to 8.2 s (`countdown-PART`); the streams 8.3 s in; and the program's own end."""
        session.window.key("x")
        x_at = time.monotonic()
        sleep_until(x_at, 0.3)
        self.span(f"open-{part}", 1.6, session.process, "sound: the program ended in the countdown")
        sleep_until(x_at, 2.5)
        self.note_streams("countdown")
        sleep_until(x_at, 2.7)
        self.span(
            f"countdown-{part}", 5.5, session.process, "sound: the program ended in the countdown"
        )
        sleep_until(x_at, 8.3)
        self.note_streams("countdown")
        status = session.process.wait(5)
        if status is None:
            self.bench.fail("sound: still running 5 s after the countdown", session.process)
        if status != 0:
            self.bench.fail(f"sound: exit status {status}", session.process)

    # --- the whole ---

    def baseline(self):
        """The minimal program asleep, without sound, and the server with no client, both in the
        same spans."""
        process, _ = self.bench.start_watched(
            "sound-minimal", "Minimal SDL", [self.bench.tool("minimal_sdl")]
        )
        shown = time.monotonic()
        sleep_until(shown, 1)  # past the last of its start's work
        for _ in range(3):
            self.span("baseline", 10, process, "minimal_sdl ended")
        self.bench.stop(process)

    def whole_session(self, n):
        """The ball waits, two reveals, the bar waits, the countdown."""
        session = Session(self.bench, f"sound-{n}")
        sleep_until(session.shown, 3)
        self.note_streams("ball")
        # pactl's own work on the server stays out of the span.
        time.sleep(0.2)
        self.span("ball", 10, session.process, "sound: the program ended while the ball waited")
        self.note_streams("ball")
        second = self.reveal_pair(session, f"{n}")
        sleep_until(second, 3.5)  # 2.5 s after the tones' end
        self.note_streams("bar")
        time.sleep(0.2)
        self.span("bar", 10, session.process, "sound: the program ended while the bar waited")
        self.note_streams("bar")
        self.countdown(session, "a")

    def short_session(self, n):
        """Two reveals and the countdown, whose span makes one of 10 s or more with the whole
        session's before it."""
        session = Session(self.bench, f"sound-{n}-short")
        sleep_until(session.shown, 4.5)
        self.note_streams("ball")
        second = self.reveal_pair(session, f"{n}-short")
        sleep_until(second, 1.6)
        self.countdown(session, "b")

    def reopen(self, driver):
        """audio_reopen's figures on the driver: {what: "MIN / MEDIAN / MAX ms"}."""
        argv = [self.bench.tool("audio_reopen"), 20, 200]
        text = self.bench.run(f"reopen-{driver}", argv, env={"SDL_AUDIODRIVER": driver})
        figures = {}
        for line in text.splitlines():
            words = line.split()
            if len(words) == 4:
                figures[words[0]] = " / ".join(words[1:]) + " ms"
        missing = [what for what, _ in REOPEN if what not in figures]
        if missing:
            self.bench.fail(f"audio_reopen gave no {', '.join(missing)} on {driver}")
        return figures

    def latencies(self):
        """key_to_tone's figures for every key, the pairs' first keys and second keys apart."""
        after_silence, after_tone = [], []
        for i, pair in enumerate(self.pairs, 1):
            name = f"key_to_tone-{i}"
            argv = [
                self.bench.tool("key_to_tone"),
                "--rate",
                RATE,
                pair.capture,
                pair.after_silence,
                pair.after_tone,
            ]
            process = self.bench.start(name, argv)
            if process.wait(60) != 0:
                process.end()
                self.bench.fail(
                    f"key_to_tone found no reveal after a key in {pair.capture}", process
                )
            lines = read(self.bench.path(f"{name}.out")).splitlines()
            if len(lines) != 2:
                self.bench.fail(
                    f"key_to_tone gave {len(lines)} lines for {pair.capture}, not 2", process
                )
            after_silence.append(latency(lines[0]))
            after_tone.append(latency(lines[1]))
        return after_silence, after_tone


def run(bench):
    bench.say("the program on a sound server of its own (about three and a half minutes)")
    bench.x()
    # Every client from here on reaches our server only; the run's environment is as it was
    # once the section is over.
    kept = dict(os.environ)
    for name in CLEARED:
        os.environ.pop(name, None)
    try:
        server = start_sound(bench.test, "pulseaudio", RATE)
    except GiveUp:
        raise measure.Failed("the sound server did not come up") from None
    measured = Measured(bench, server)
    measured.baseline()
    # Three whole sessions, each followed by a shorter one whose countdown makes a span of 10 s
    # or more with the first's.
    for n in (1, 2, 3):
        measured.whole_session(n)
        measured.short_session(n)
    # Opening and closing the output, on the server and on SDL's dummy driver.
    reopen = {driver: measured.reopen(driver) for driver in ("pulseaudio", "dummy")}
    server.stop()
    os.environ.clear()
    os.environ.update(kept)
    write(bench, measured, measured.latencies(), reopen)


# --- the results ---------------------------------------------------------------------------------


def write(bench, measured, latencies, reopen):
    cpu = cpu_table(bench, measured)
    streams_with, streams_all = streams_table(bench, measured)
    gap = key_to_tone_text(bench, measured, *latencies)
    reopen_table(bench, reopen)
    if cpu.missed:
        bench.note(
            "**CPU of the program and the server in a wait** was more than 0.5% of one core (see\n"
            f'"With the sound server"). The server alone with no client costs {cpu.base_server}%, and the minimal\n'
            f'program asleep {cpu.base_min}%; the program\'s own polls are the rest (see "The desktop program").\n'
            "While the program holds a stream, as in the first seconds after any key, the server costs\n"
            f"{cpu.open_server}% and the program {cpu.open_program}%: both wake for every buffer of the stream,"
            " silence\nor not."
        )
    if streams_with != 0:
        bench.note(
            f"**The program kept a stream on the server** in {streams_with} of {streams_all} samples taken\n"
            "2.5 s or more after the last tone or key: its output stays open in silence."
        )
    if not -10 <= gap <= 10:
        bench.note(
            f"**Key to tone after a long silence** took {fixed(gap, 2)} ms longer (medians) than right\n"
            "after a tone: the output is opened again at the key, and its opening comes before the tone."
        )


CpuFigures = collections.namedtuple(
    "CpuFigures", "missed base_min base_server open_program open_server"
)


def cpu_table(bench, measured):
    """The table of the CPU in the waits, and the figures the notes quote, as shown."""
    program, server = [0], range(1, 1 + len(measured.server_pids))
    cpu = dict(measured.cpu)
    # Each countdown span is one of each of two sessions' countdowns, together.
    for part in ("countdown", "open"):
        cpu[part] = [joined(a, b) for a, b in zip(cpu[f"{part}-a"], cpu[f"{part}-b"])]

    def all_spans(name, which):
        return fixed(percent(cpu[name], which), 2)

    def each_span(name):
        return spread([measure.span_percent(s) for s in cpu[name]], 2)

    bench.out("## With the sound server", "")
    bench.out(
        "The real program with SDL_AUDIODRIVER=pulseaudio, in a window under the same Xvfb, playing to",
        "a PulseAudio daemon of the run's own (`tests/harness/sound.py`: one null sink, no other",
        "client but the measurements' own). CPU is the user and system time of the program and of the",
        "server together (/proc/PID/stat) over wall time, in % of one core: three sessions, each span",
        "10 s with nothing recording, begun 2.5 s or more after the last tone or key; the About",
        "screen's countdown lasts 9 s, so each of its spans is 5.5 s of two sessions' countdowns",
        f"together (11 s). One tick is 1/{measure.TICKS} s, {fixed(100 / measure.TICKS / 10, 2)}% over 10 s.",
        "The baselines are measured together, in three spans of 10 s: `bench/minimal_sdl` asleep",
        "(without sound) and the server with no client at all.",
        "",
    )
    rows, missed = [], False
    for name, what in WAITS:
        ok = median([measure.span_percent(s) for s in cpu[name]]) <= 0.5
        missed |= not ok
        counts = [n for wait, n in measured.streams if wait == name]
        # A sample the server did not answer counts as one with a stream.
        with_stream = sum(1 for n in counts if n != 0)
        rows.append(
            [
                what,
                each_span(name) + "%",
                all_spans(name, program) + "%",
                all_spans(name, server) + "%",
            ]
            + [f"in {with_stream} of {len(counts)} samples", "≤ 0.5%", verdict(ok)]
        )
    open_program, open_server = all_spans("open", program), all_spans("open", server)
    rows.append(
        [
            "the countdown's first seconds (0.3 s to 1.9 s after X, two sessions together: 3.2 s),"
            " the output woken by the key",
            each_span("open") + "%",
            open_program + "%",
            open_server + "%",
        ]
        + [""] * 3
    )
    base_min, base_server = all_spans("baseline", program), all_spans("baseline", server)
    rows.append(
        [
            "baseline: the minimal program asleep, and the server with no client",
            f"{fixed(float(base_min) + float(base_server), 2)}% (the two together)",
            base_min + "%",
            base_server + "%",
        ]
        + [""] * 3
    )
    bench.table(
        ["while", "program + server: min / median / max", "program, all spans", "server, all spans"]
        + ["a stream on the server", "target", "met"],
        rows,
    )
    bench.out("")
    return CpuFigures(missed, base_min, base_server, open_program, open_server)


def streams_table(bench, measured):
    """The table of the program's streams; returns how many samples had one, and of how many."""
    with_stream = sum(1 for _, n in measured.streams if n != 0)
    samples = len(measured.streams)
    bench.table(
        ["", "samples", "with a stream of the program", "target", "met"],
        [
            [
                "the program's streams (pactl list short sink-inputs), each 2.5 s or more after the last"
                " tone or key: at the start and the end of each ball and bar span, 2.5 s and 8.3 s into"
                " each countdown",
                samples,
                with_stream,
                "none after two seconds of silence",
                verdict(with_stream == 0),
            ]
        ],
    )
    bench.out("")
    return with_stream, samples


def key_to_tone_text(bench, measured, after_silence, after_tone):
    """The key-to-tone table and how it is measured; returns the medians' difference, as shown."""
    silence = [k.latency for k in after_silence]
    tone = [k.latency for k in after_tone]
    gap = float(fixed(median(silence) - median(tone), 2))
    since = [k.since for k in after_tone if k.since is not None]
    if len(since) != len(after_tone):
        bench.fail("key_to_tone found no reveal before a key right after a tone")
    keys = len(silence)
    bench.out("### From a key to its tone at the sink", "")
    bench.out(
        "Enter on the ball (`xdotool key` on the window), to the first sample of the reveal's 345 Hz",
        "tone reaching the sink: (i) after a long silence, 4.5 s or more since anything was heard",
        "or typed; (ii) right after a tone: T once the tones of a reveal (i) have ended, then Enter",
        f"{spread(measured.t_to_enter, 0)} ms after T, {spread(since, 0)} ms after the tones ended"
        " (min / median / max).",
        f"{keys} keys of each, over six sessions.",
        "",
    )
    bench.table(
        ["", "keys", "min / median / max", "target", "met"],
        [
            ["(i) after a long silence", keys, spread(silence, 2) + " ms", "", ""],
            ["(ii) right after a tone", keys, spread(tone, 2) + " ms", "", ""],
            [
                "(i) − (ii), the medians",
                "",
                f"{fixed(gap, 2)} ms",
                "within 10 ms",
                verdict(-10 <= gap <= 10),
            ],
        ],
    )
    bench.out("")
    look = spread([k.look for k in after_silence + after_tone], 2)
    length_error = [
        spread([k.length_error for k in keys_], 1) for keys_ in (after_silence, after_tone)
    ]
    bench.out(
        "How the key and the sink are put on one clock (`bench/key_watch`, `bench/key_to_tone`): a",
        "watcher listens for key presses on the program's window beside the program, so the X server",
        "tells it of the key in the same instant, and looks at the recording's file every 0.25 ms,",
        "noting on CLOCK_MONOTONIC each moment it grew. A null sink hands each block it takes from",
        "its streams to its monitor at once, so the tone reached the sink when the block holding",
        "its first sample (found on the recording's own samples) reached the file, less the way",
        "from the monitor through parec to the file: the same for every key, so it cancels in the",
        "difference. The error: for the key, the watcher's wake-up for the X connection, which it",
        "sleeps on (a fraction of the 0.25 ms between looks); for the tone, the time between the",
        f"last look that did not see it and the one that did ({look} ms, min / median / max), by",
        "which the latency may be too long.",
        "Placing the key on the recording's sample clock by the recording's length at the key",
        f"would have been off by {length_error[0]} ms in (i) and {length_error[1]} ms in (ii): the null",
        "sink renders ahead of its clock by as much as its streams ask, so when the program's",
        "stream opens the offset between the two clocks moves.",
        "",
    )
    return gap


def reopen_table(bench, reopen):
    bench.out("### Opening the output again", "")
    bench.out(
        "`bench/audio_reopen`: SDL_OpenAudioDevice as the speaker opens it (48 kHz mono floats, 512",
        "samples), started at once, until its first callback, then SDL_CloseAudioDevice; 20 cycles",
        "200 ms apart, on the server and, as the baseline, on SDL's dummy driver (SDL's own share).",
        "",
    )
    bench.table(
        ["", "on the server: min / median / max", "SDL's dummy driver: min / median / max"],
        [[what, reopen["pulseaudio"][name], reopen["dummy"][name]] for name, what in REOPEN],
    )
    bench.out("")
