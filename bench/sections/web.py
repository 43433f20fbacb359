#!/usr/bin/python3
"""The web page's first frame against a blank page with one canvas, in headless Chromium
(bench/web_first_frame.mjs, on tests/web's playwright-core, which tests/web/install.sh sets up).

As a section of bench/run.py it measures the page in $WEB_SITE, else in web/site beside the
build folder (`make web` builds it there). Run on its own (make bench-web) it prints the section:

    bench/sections/web.py SITE_DIR [RUNS]

Exit status 0 measured, 1 failed, 2 usage, 77 skipped (no Node.js or no Chromium).
"""

import os
import subprocess
import sys

if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import measure  # noqa: E402

RUNS = 15
SKIPPED = 77


def setup(root):
    """tests/web/install.sh's set-up (Node.js, Chromium, playwright-core), its words on standard
    error: its status (0 ready, 77 no Node.js or no Chromium, 1 not set up)."""
    install = os.path.join(root, "tests", "web", "install.sh")
    done = subprocess.run(
        ["bash", "-c", '. "$1" && web_test_setup', "web_test_setup", install],
        stdin=subprocess.DEVNULL,
        stdout=sys.stderr,
        timeout=600,
    )
    return done.returncode


def first_frame(bench, site, runs=RUNS):
    """The section's lines, as web_first_frame.mjs prints them."""
    status = setup(bench.root)
    if status != 0:
        bench.fail(
            "the web tests' set-up failed"
            if status != SKIPPED
            else "no Node.js or no Chromium (see above)"
        )
    out = bench.run(
        "web", ["node", os.path.join(bench.here, "web_first_frame.mjs"), site, runs], limit=900
    )
    return out.splitlines()


def run(bench):
    site = os.environ.get("WEB_SITE") or os.path.join(os.path.dirname(bench.build), "web", "site")
    if not os.path.isfile(os.path.join(site, "index.html")):
        bench.out(
            "## The web page's first frame",
            "",
            f"Not measured: no page in {site} (`make web` builds it).",
            "",
        )
        bench.note(
            f"**The web page's first frame was not measured**: no page in {site} (`make web`)."
        )
        return
    bench.say("the web page's first frame (about a minute)")
    lines = first_frame(bench, site)
    bench.out(*lines, "")
    if not any(line.endswith("| ≤ 2× | yes |") for line in lines):
        bench.note(
            """**The web page's first frame took more than twice
a blank page's**: see "The web page's first frame"."""
        )


def main(argv):
    site = argv[1] if len(argv) > 1 else ""
    runs = argv[2] if len(argv) > 2 else str(RUNS)
    if not site or not os.path.isfile(os.path.join(site, "index.html")) or not runs.isdigit():
        print(f"usage: {argv[0]} SITE_DIR [RUNS] (a folder with index.html)", file=sys.stderr)
        return 2
    status = setup(measure.ROOT)
    if status != 0:
        return status
    argv = ["node", os.path.join(measure.HERE, "web_first_frame.mjs"), site, runs]
    done = subprocess.run(argv, stdin=subprocess.DEVNULL)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
