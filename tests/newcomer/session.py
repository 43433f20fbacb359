"""A whole session played through the real window, as a person plays it: the try screen, Enter,
the symbol revealed in the ball, the choice bar, X, the About screen. The About screen then
counts down nine seconds and the program ends by itself."""

from harness import wait_until

# Each step: what to press first (None for nothing), then what must show within 3 s: a spot and
# its colour, or a rectangle that must hold a colour somewhere; and what it means when it does not.
STEPS = (
    (
        None,
        ("spot", 600, 400, "ffffff"),
        "the window does not show the try screen's white background",
    ),
    ("Return", ("spot", 122, 266, "ffffff"), "Enter did not reveal the symbol in the white ball"),
    # The bar comes once the reveal's tones are over: "Exit", in white on the blue slashes.
    (None, ("any", 345, 330, 62, 36, "ffffff"), 'no choice bar (a white "Exit") after the reveal'),
    ("x", ("spot", 5, 5, "aaaaaa"), "X did not lead to the About screen"),
)


def shows(picture, what):
    if what[0] == "spot":
        _, x, y, colour = what
        return picture.pixel(x, y) == colour
    _, x, y, w, h, colour = what
    return colour in picture.colours(x, y, w, h)


def play_session(window, limit=3):
    """Plays the session in `window` (harness.x.Window) up to the About screen; returns None, or
    which step did not show. Each step's last picture is kept as step-N.png."""
    for n, (key, what, failure) in enumerate(STEPS, 1):
        if key is not None:
            window.key(key)

        def shown():
            picture = window.shot(f"step-{n}")
            return picture is not None and shows(picture, what)

        if not wait_until(shown, limit):
            return failure
    return None
