#!/usr/bin/python3
"""The private sound server the program plays to in these tests and in the benchmark
(tests/harness/sound.py), without the program: it comes up with its one sink in the program's
format, a client's stream shows while it plays and is gone once it has ended, the samples a
client plays reach the monitor's recording untouched (the reveals are timed on them), and
stopping the server leaves none of its processes behind and nothing answering.

Usage: sound_server_test.py pulseaudio|pipewire
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import re
import struct
import sys

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, need, wait_until  # noqa: E402
from harness.sound import SOUND_TOOLS, start_sound  # noqa: E402

RATE = 48000


def ramp():
    """A second of sound no server would make up: a ramp through every level, in the sink's
    format (32-bit little-endian floats)."""
    return struct.pack(f"<{RATE}f", *(0.9 * (i / RATE) - 0.45 for i in range(RATE)))


def size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def await_streams(sound, count, limit, watched=()):
    """Whether the server shows `count` streams within `limit` s (or before a process of
    `watched` ends), and what it showed last (what pactl said when it did not answer)."""
    last = []

    def check():
        last[:] = [sound.streams()]
        return last[0] is not None and len(last[0]) == count

    ok = wait_until(check, limit, watched=watched)
    return ok, last[0] if last[0] is not None else sound.last_error


def server(t):
    kind = t.case
    need(t.me, *SOUND_TOOLS[kind], "pacat")
    sound = start_sound(t, kind, RATE)

    done = sound.pactl("list", "short", "sinks")
    sinks = [line for line in done[1].splitlines() if line.strip()]
    if done[0] != 0 or len(sinks) != 1:
        t.fail(f"not one sink but: {sinks or done[2].strip()}")
    if not any(re.match(rf"[0-9]*\tlistener\t.*\tfloat32le 1ch {RATE}Hz", line) for line in sinks):
        t.fail(f"the sink is not listener in float32le, one channel, {RATE} Hz: {sinks}")

    streams = sound.streams()
    if streams != []:
        t.fail(
            f"streams before any client played: {streams if streams is not None else sound.last_error}"
        )

    # The recording runs before anything plays, so that all of the ramp can reach it; the ramp
    # comes after a tenth of a second of silence, so that the stream's start cannot cut into it.
    capture = t.path("capture.raw")
    recorder = sound.record("capture.raw")
    if not wait_until(lambda: size(capture) > 0, 10, watched=[recorder]):
        t.give_up("the recording did not start within 10 s", recorder, *sound.processes)
    expected = ramp()
    with open(t.path("signal.raw"), "wb") as f:
        f.write(bytes(4 * RATE // 10) + expected)
    player = t.start(
        "player",
        ["pacat", "--playback", "--format=float32le", "--channels=1", f"--rate={RATE}", "--raw"]
        + ["--latency-msec=20", "--client-name=player", t.path("signal.raw")],
    )

    # While it plays (1.1 s), its stream is on the server.
    ok, seen = await_streams(sound, 1, 10, watched=[player])
    if not ok:
        t.fail(f"not one stream while one client played: {seen}")
    status = player.wait(10)
    if status is None:
        t.fail("the player still runs 10 s after it began")
        player.end()
    elif status != 0:
        t.fail(f"the player failed (status {status}):\n{player.logs()}")
    # The server notices a client gone as soon as its socket closes.
    ok, seen = await_streams(sound, 0, 2)
    if not ok:
        t.fail(f"streams 2 s after the client ended: {seen}")
    recorder.popen.terminate()
    if recorder.wait(10) is None:
        t.fail("the recorder still runs 10 s after SIGTERM")
        recorder.end()

    # The ramp, sample for sample, somewhere in the recording.
    with open(capture, "rb") as f:
        heard = f.read()
    if heard.find(expected) < 0:
        t.fail(
            f"the recording ({len(heard) // 4} samples) does not hold the samples played, untouched"
        )

    sound.stop()
    for p in sound.processes:
        if p.alive():
            t.fail(f"server process {p.name} ({p.pid}) still runs after the server was stopped")
    if sound.pactl("info")[0] == 0:
        t.fail("the server still answers after it was stopped")

    if t.failures:
        t.say(sound.logs())


main("sound_server", {"pulseaudio": server, "pipewire": server})
