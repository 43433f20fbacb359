"""The harness of the tests that run the real program against real parts: an X server (x.py),
Weston (weston.py), a sound server (sound.py), a terminal (tmux.py), and the program itself.
See HACKING.md, "Adding a test"."""

from .core import (
    DESKTOP_VARIABLES,
    GiveUp,
    Process,
    Test,
    detach,
    guard,
    kill_tree,
    main,
    need,
    no_desktop,
    wait_until,
)

__all__ = [
    "DESKTOP_VARIABLES",
    "GiveUp",
    "Process",
    "Test",
    "detach",
    "guard",
    "kill_tree",
    "main",
    "need",
    "no_desktop",
    "wait_until",
]
