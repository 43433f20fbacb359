#!/usr/bin/python3
"""Every way the outside world can end the real program, at each of its moments: one case for
each MOMENT-WAY, each with an X server and a program of its own.

  moments  ball_wait  the wait for the ball to be chosen, right after the window appears
           tone       the reveal's high tone (3500 Hz, from about 40 ms to 940 ms after Enter)
           bar        the Try again / Exit bar (from about 1.2 s after Enter)
           countdown  the About screen counting down from 9 (x pressed in the bar)
  ways     close      the window's close button: the program ends within 100 ms with status 0,
                      its window gone and its sound silent at the end
           SIGINT, SIGTERM, SIGHUP
                      it ends as killed by that signal (status 128 + n), its window gone
           x-gone     the X server goes away: it ends promptly by itself with status 1, one
                      line of its own on standard error saying which display was lost (not
                      Xlib's), no core dump
Nothing sounds once it has ended. The sound is recorded through SDL's file output, which writes
exactly what the speaker's audio callback makes, so that a tone left on shows in the recording.

Usage: ways_out_test.py MOMENT-WAY PROGRAM CLOSE_REQUEST SOUND_TAIL [sanitized]
  sanitized: PROGRAM is built with the sanitizers, whose own work at the end takes a good part
  of the 100 ms; the close is then allowed 300 ms (the 100 ms hold for the plain build).
Exit status 0 passed, 1 failed, 77 skipped (tools missing).
"""

import os
import select
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
from harness import need  # noqa: E402
from harness.x import expect_window, start_x, visible_windows  # noqa: E402

MOMENTS = ("ball_wait", "tone", "bar", "countdown")
WAYS = ("close", "SIGINT", "SIGTERM", "SIGHUP", "x-gone")
# A signal or a lost X server must end it promptly; far longer than it takes, short of a hang.
PROMPT_LIMIT_S = 2
# How long the close may take to end it, from the request to the reaping (see the usage).
CLOSE_LIMIT_MS = {"": 100, "sanitized": 300}
# A process killed by a signal whose default action dumps core.
CORE_SIGNALS = (3, 4, 5, 6, 7, 8, 11, 24, 25, 31)
# SDL's file output writes the tone as the speaker makes it: mono 32-bit floats at this rate.
SOUND_RATE = 48000


def start_program(t, program):
    """Starts the program on our display as an interactive shell would: every signal at its
    default (a background job of a script would otherwise ignore SIGINT), at the speaker's own
    volume whatever the caller's (the recordings must hold the tones), its sound recorded in
    CASE.raw. Returns the Process and its Window, or gives the case up."""
    env = {k: v for k, v in os.environ.items() if k != "VELLMORA_VOLUME"}
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=t.path(f"{t.case}.raw"))
    process = t.start(t.case, ["env", "--default-signal", program], env=env)
    return process, expect_window(t, process, common.TITLE, 10)


def window_gone():
    """Whether no window named like ours is left on the X server, allowing it a moment to
    notice a client that went away."""
    for _ in range(50):
        if not visible_windows(common.TITLE, only_visible=False):
            return True
        time.sleep(0.01)
    return False


def kill_x_server(t, server):
    """Kills our X server at once (SIGKILL) and waits, at most 5 s, for it to be gone; returns
    when the signal was sent (time.time()). The harness reaps it on the way out."""
    pidfd = os.pidfd_open(server.pid)
    try:
        sent = time.time()
        signal.pidfd_send_signal(pidfd, signal.SIGKILL)
        poller = select.poll()
        poller.register(pidfd, select.POLLIN)
        if not poller.poll(5000):
            t.give_up("our X server still runs 5 s after SIGKILL")
    finally:
        os.close(pidfd)
    return sent


class Sound:
    """A recording summed up (sound_tail): its length, how much of it sounds, and the silence at
    its end, in ms and in samples."""

    def __init__(self, length_ms, sound_ms, silent_ms, silent_samples):
        self.length_ms, self.sound_ms = length_ms, sound_ms
        self.silent_ms, self.silent_samples = silent_ms, silent_samples


def read_sound(t, sound_tail):
    """The case's recording as a Sound, or None (failed) when there is none."""
    raw = t.path(f"{t.case}.raw")
    if not os.path.isfile(raw):
        t.fail("no sound recording (SDL's disk output was not used)")
        return None
    done = subprocess.run([sound_tail, raw, str(SOUND_RATE)], capture_output=True, text=True)
    fields = done.stdout.split()
    if done.returncode != 0 or len(fields) != 4:
        t.fail(f"sound_tail failed: {done.stderr.strip()}")
        return None
    return Sound(float(fields[0]), float(fields[1]), float(fields[2]), int(fields[3]))


def check_loss_line(t, process, display):
    """Fails unless the program's standard error says, in one line of its own, that the X
    display `display` was lost and the program ends, and Xlib's own words are not there."""
    with open(t.path(f"{process.name}.err"), errors="replace") as f:
        lines = f.read().splitlines()
    want = f'vellmora: lost the X display "{display}" ('
    ours = [line for line in lines if line.startswith("vellmora: lost the X display")]
    if (
        len(ours) != 1
        or not ours[0].startswith(want)
        or not ours[0].endswith("): the program ends")
    ):
        t.fail(f"not one line '{want}...): the program ends' on standard error")
    if any(line.startswith(("X connection to", "XIO:")) for line in lines):
        t.fail("Xlib's own message is on standard error")


def recording_stopped(t):
    """Fails unless the case's recording stays as it is: nothing sounds once the program is
    gone."""
    raw = t.path(f"{t.case}.raw")
    before = os.path.getsize(raw) if os.path.exists(raw) else None
    time.sleep(0.2)
    after = os.path.getsize(raw) if os.path.exists(raw) else None
    if before != after:
        t.fail(f"the recording grew from {before} to {after} bytes after the end")


def expect_pixel(t, window, x, y, want, what, differ=False):
    """Gives the case up unless (x, y) of the window is of colour `want` (with `differ`, of any
    other)."""
    picture = window.shot(f"{t.case}-{x}-{y}")
    got = picture.pixel(x, y) if picture is not None else None
    if got is None or (got == want) == differ:
        t.give_up(f"({x}, {y}) is #{got}; expected {what} ({'not ' if differ else ''}#{want})")


def reach_moment(t, window, moment):
    """Brings the program from the ball wait to `moment`, checking that it is there where the
    screen can tell (the recording tells the rest: check_sound)."""
    if moment == "ball_wait":
        expect_pixel(t, window, 600, 400, "ffffff", "the try screen's background")
        return
    window.key("Return")
    if moment == "tone":
        time.sleep(0.4)  # the middle of the high tone
        return
    time.sleep(1.8)
    expect_pixel(t, window, 122, 266, "ffffff", "the reveal's white ball, 1.8 s after Enter")
    if moment == "bar":
        expect_pixel(t, window, 5, 5, "aaaaaa", "the bar, not yet the About screen", differ=True)
        return
    window.key("x")
    time.sleep(1.5)
    expect_pixel(t, window, 5, 5, "aaaaaa", "the About screen's grey, 1.5 s after x")


def check_sound(t, moment, sound_tail, quiet_end=False):
    """The sound made so far fits the moment (the check that the moment was really reached
    where the screen cannot show it), and nothing sounds after the end. With `quiet_end`, the
    recording must also end in silence: the speaker was silenced before the output closed."""
    sound = read_sound(t, sound_tail)
    if sound is None:
        return None
    recording_stopped(t)
    # The reveal sounds 930 ms in all: a short beep, then the high tone. The file output keeps
    # time by sleeping between buffers, not by a clock, so the length recorded is near that only.
    ms = sound.sound_ms
    if moment == "ball_wait" and ms > 0:
        t.fail(f"{ms} ms of sound before the ball was chosen")
    elif moment == "tone" and not 100 < ms < 700:
        t.fail(f"{ms} ms of sound, so the end did not come during the high tone")
    elif moment in ("bar", "countdown") and ms < 750:
        t.fail(f"only {ms} ms of the reveal's 930 ms of sound")
    # The speaker places its stop at the sample, and closes the output once a whole buffer (512
    # samples) of silence has followed the one with the fade-out: a close that cut the tone, or
    # the fade, ends on sound or on less silence than that.
    if quiet_end and sound.silent_samples < 512:
        t.fail(
            "a tone was left sounding: the recording ends in sound or in its fade "
            f"(silent tail {sound.silent_samples} samples, not a whole buffer of 512)"
        )
    return sound


def ways_out(t, moment, way, program, close_request, sound_tail, sanitized=""):
    need(t.me, "Xvfb", "xdotool", "import")
    close_limit_ms = CLOSE_LIMIT_MS[sanitized]
    if sanitized and way == "close":
        print(
            f"{t.me} {t.case}: a sanitizer build: the close is allowed {close_limit_ms} ms, not 100"
        )
    server = start_x(t)
    display = os.environ["DISPLAY"]
    process, window = start_program(t, program)
    reach_moment(t, window, moment)

    if way == "close":
        done = subprocess.run([close_request, window.id], capture_output=True, text=True)
        if done.returncode != 0:
            t.give_up(f"could not send the close request: {done.stderr.strip()}")
        sent = float(done.stdout)
        limit = 5
    elif way == "x-gone":
        sent = kill_x_server(t, server)
        limit = PROMPT_LIMIT_S
    else:
        sent = time.time()
        os.kill(process.pid, signal.Signals[way])
        limit = PROMPT_LIMIT_S
    status, ended = common.await_end(t, process, limit)
    if status is None:
        return
    took = (ended - sent) * 1000

    if way == "close":
        if status != 0:
            t.fail(f"exit status {status}, not 0")
        if took > close_limit_ms:
            t.fail(f"ended {took:.1f} ms after the close request, not within {close_limit_ms} ms")
        if not window_gone():
            t.fail("the window is still there")
        sound = check_sound(t, moment, sound_tail, quiet_end=True)
        heard = f"; sound {sound.sound_ms} ms, then silence {sound.silent_ms} ms" if sound else ""
        print(
            f"{moment:9} close      status {status:3}  reaped {took:6.1f} ms after the close request{heard}"
        )
    elif way == "x-gone":
        if status - 128 in CORE_SIGNALS:
            t.fail(
                f"killed by {signal.Signals(status - 128).name} (status {status}) when the X server went away"
            )
        elif status != 1:
            t.fail(f"exit status {status}, not 1, when the X server went away")
        check_loss_line(t, process, display)
        if t.failures:
            t.say(process.logs())
        check_sound(t, moment, sound_tail)
        print(
            f"{moment:9} X gone     status {status:3}  reaped {took:6.1f} ms after the X server was killed"
        )
    else:
        want = 128 + signal.Signals[way]
        if status != want:
            t.fail(f"exit status {status}, not {want} (128 + {way})")
        if not window_gone():
            t.fail(f"the window is still there after {way}")
        check_sound(t, moment, sound_tail)
        print(f"{moment:9} {way:10} status {status:3}  reaped {took:6.1f} ms after the signal")


def case(moment, way):
    return lambda t, *args: ways_out(t, moment, way, *args)


if __name__ == "__main__":
    common.main("exits_ways_out", {f"{m}-{w}": case(m, w) for m in MOMENTS for w in WAYS})
