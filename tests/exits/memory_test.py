#!/usr/bin/python3
"""Whole sessions of the real program on the headless PC under valgrind's memcheck: no invalid
access, no use of uninitialised memory, and no leak (definite, indirect or possible) by the
end; and the session really ran to its end, as its trace shows.

Usage: memory_test.py CASE VELLMORA_SIM
  two-tries       Enter, T, Enter, X: both reveals, the About screen, exit 0
  failure-screen  no graphics adapter: the failure screen, a key, exit 1
Exit status 0 passed, 1 failed, 77 skipped (valgrind missing).
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
from harness import need  # noqa: E402

VALGRIND_ERRORS = 99

# case: the sim's options, the script, the exit status, and the trace's lines that show the
# session ran to its end (each as many times as given).
SESSIONS = {
    "two-tries": (
        [],
        ["10 key enter", "1500 key T", "1600 key enter", "3100 key X"],
        0,
        {"sound 3500": 2, "graph 640 480": 1, "exit 0": 1},
    ),
    "failure-screen": (["--adapter", "none"], ["100 key x"], 1, {"getch 120": 1, "exit 1": 1}),
}


def memory(t, sim, options, script, want_status, wanted):
    need(t.me, "valgrind")
    with open(t.path("script"), "w") as f:
        f.write("\n".join(script) + "\n")
    argv = ["valgrind", "--quiet", f"--error-exitcode={VALGRIND_ERRORS}", "--leak-check=full"]
    argv += [
        "--show-leak-kinds=definite,indirect,possible",
        "--errors-for-leak-kinds=definite,indirect,possible",
    ]
    argv += ["--track-origins=yes", sim, *options, "--trace", t.path("trace"), t.path("script")]
    process = t.start("valgrind", argv)
    status = process.wait(100)
    if status is None:
        t.give_up("still running 100 s later", process)
    status = common.status_of(status)
    if status == VALGRIND_ERRORS:
        t.give_up("valgrind found errors or leaks:", process)
    if status != want_status:
        t.fail(f"exit status {status}, not {want_status}")
        t.say(process.logs())
    if not os.path.exists(t.path("trace")):
        t.give_up("no trace was written", process)
    with open(t.path("trace")) as f:
        # Each line: the time, then the event.
        events = [line.rstrip("\n").split(" ", 1)[-1] for line in f]
    for event, count in wanted.items():
        seen = events.count(event)
        if seen != count:
            t.fail(
                f'the trace has "{event}" {seen} times, not {count}: the session did not run as it should'
            )
    print(f"{t.case}: clean ({len(events)} trace lines, exit status {status})")


def case(options, script, want_status, wanted):
    return lambda t, sim: memory(t, sim, options, script, want_status, wanted)


if __name__ == "__main__":
    common.main("exits_memory", {name: case(*session) for name, session in SESSIONS.items()})
