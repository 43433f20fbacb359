#!/usr/bin/python3
"""What a listener hears from the real program on a real sound server: a server of the test's
own (tests/harness/sound.py: a PulseAudio daemon, or PipeWire with the PulseAudio protocol as
pipewire-pulse serves it) with one null sink, whose monitor is recorded, and the program in a
real X window (Xvfb) playing to it through SDL's pulseaudio driver. Two reveals (Enter, T,
Enter), then X and the About screen's countdown to the end. Each reveal, the first as much as
the second, must sound 345 Hz for 30 ms, then 3500 Hz for 900 ms, with at most 0.2 ms between,
timed by the sound server's own clock: the recording's samples. The program must hold no stream
on the server while it is silent: between the reveals, during the countdown, and after its end.

Usage: reveal_sound_test.py pulseaudio|pipewire PROGRAM REVEAL_ANALYSIS [--ms-tolerance MS] [--report]
  --ms-tolerance  how far each tone's length may be from its 30 or 900 ms (default 1)
  --report        prints every measurement and the streams seen, and passes whatever they are
                  (fails only when they could not be taken)
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import argparse
import os
import subprocess
import sys
import time

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need, wait_until  # noqa: E402
from harness.sound import SOUND_TOOLS, start_sound  # noqa: E402
from harness.x import expect_window, start_x  # noqa: E402

TITLE = "Vellmora I"
RATE = 48000
# The reveal's tones end 30 ms + 900 ms (and the drawing between) after the key.
TONES = 0.95
# When the streams are looked at: what each moment is.
MOMENTS = {
    "between": "2.2 s after the first reveal",
    "countdown": "4 s after X",
    "after": "after its end",
}


def sleep_until(moment):
    """Sleeps until `moment` (time.monotonic()), at once if it has passed."""
    time.sleep(max(0.0, moment - time.monotonic()))


def reveals(t, *args):
    parser = argparse.ArgumentParser(prog=f"{t.me} {t.case}")
    parser.add_argument("program")
    parser.add_argument("analysis")
    parser.add_argument("--ms-tolerance", default="1")
    parser.add_argument("--report", action="store_true")
    options = parser.parse_args(args)
    need(t.me, *SOUND_TOOLS[t.case], "Xvfb", "xdotool")

    # --- a sound server of our own: every path it or a client could use is in the scratch folder ---
    for name in ("VELLMORA_VOLUME", "SDL_AUDIO_DEVICE_NAME"):
        os.environ.pop(name, None)
    sound = start_sound(t, t.case, RATE)

    # --- the recording: the sink's monitor, as the server's clock takes it, from before the start ---
    capture = t.path("capture.raw")
    recorder = sound.record("capture.raw")

    def recorded():
        """Where the recording is now, in samples: what has reached the file."""
        try:
            return os.path.getsize(capture) // 4
        except OSError:
            return 0

    # Once a fifth of a second has come in, the recording runs.
    if not wait_until(lambda: recorded() >= RATE // 5, 10, watched=[recorder]):
        t.give_up("the recording did not start within 10 s", recorder, *sound.processes)

    # --- an X server of our own, and the program in it ---
    start_x(t)
    program = t.start(
        "program", [options.program], env={**os.environ, "SDL_AUDIODRIVER": "pulseaudio"}
    )
    window = expect_window(t, program, TITLE)

    seen, marks = {}, []

    def sample_streams(moment):
        """Notes the program's streams at this moment, and where the recording is."""
        seen[moment] = sound.streams()
        if seen[moment] is None:
            seen[moment] = sound.last_error
        marks.extend(["--mark", f"{moment}:{recorded()}"])

    # A moment on the try screen first, so that the recording starts in silence.
    time.sleep(0.5)
    first = time.monotonic()
    window.key("Return")
    sleep_until(first + TONES + 2.2)
    sample_streams("between")
    sleep_until(first + TONES + 2.5)
    window.key("t")
    time.sleep(0.5)
    second = time.monotonic()
    window.key("Return")
    sleep_until(second + TONES + 2.5)
    exit_key = time.monotonic()
    window.key("x")
    sleep_until(exit_key + 4)
    sample_streams("countdown")

    # The About screen's 9 s, then the end.
    status = program.wait(exit_key + 15 - time.monotonic())
    if status is None:
        ended = "killed, still running 15 s after X"
        program.end()
        status = program.wait(0)
    else:
        ended = f"after {time.monotonic() - exit_key:.1f} s"
    # The server notices a client gone as soon as its socket closes; a moment for that.
    time.sleep(0.5)
    sample_streams("after")

    if not recorder.alive():
        t.give_up("the recorder ended before the program did", recorder, *sound.processes)
    if not sound.alive():
        t.give_up("the sound server ended before the program did", *sound.processes)
    recorder.popen.terminate()
    if recorder.wait(10) is None:
        t.give_up("the recorder still runs 10 s after SIGTERM", recorder)

    # --- what was heard ---
    t.say(f"program: exit status {status}, {ended}")
    for moment in MOMENTS:
        streams = seen[moment]
        t.say(f"program streams {moment}: {len(streams) if isinstance(streams, list) else '?'}")
        for line in streams if isinstance(streams, list) else [streams]:
            t.say(f"  {line}")
    argv = [options.analysis, "--rate", str(RATE), "--reveals", "2", "--tones", "345:30,3500:900"]
    argv += ["--max-gap-ms", "0.2", "--ms-tolerance", options.ms_tolerance, *marks, capture]
    analysis = subprocess.run(
        argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60
    )
    with open(t.path("analysis.out"), "w") as f:
        f.write(analysis.stdout + analysis.stderr)
    t.say((analysis.stdout + analysis.stderr).rstrip())
    if analysis.returncode == 2:
        t.give_up("the recording could not be analysed")
    if options.report:
        return

    if status != 0:
        t.fail(f"the program's exit status is {status}, not 0")
    if analysis.returncode != 0:
        t.fail("the reveals are not the ones expected")
    for moment, when in MOMENTS.items():
        if seen[moment] != []:
            count = len(seen[moment]) if isinstance(seen[moment], list) else "?"
            t.fail(f"the program has {count} stream(s) on the server {moment} ({when})")
    if t.failures:
        t.say(program.logs())
        t.say(sound.logs())


main("pulse_sound", {"pulseaudio": reveals, "pipewire": reveals}, kept="recording and logs kept in")
