#!/usr/bin/python3
"""The real program's command line, as a user types it where there is no display.

Usage: options_test.py CASE PROGRAM
  help     --help prints the usage and ends with 0 without looking for a display
  version  --version prints the name and version and ends with 0
  bad      a bad option is named, with the usage, on standard error, status 2, before anything
           opens
  full     help that cannot be written (standard output a full disk) is no success
  word     a word that is no option is ignored: the program runs to its failure screen
Exit status 0 passed, 1 failed.
"""

import os
import re
import subprocess
import sys

# The harness is read from the source tree, which the tests leave as they found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from harness import main, no_desktop  # noqa: E402

USAGE_START = "Usage: vellmora [OPTION]..."

# The words typed, and the one line said before the usage.
BAD = (
    (["--bogus"], "unknown option '--bogus'"),
    (["--volume=abc"], "--volume wants a whole number from 0 to 100, not 'abc'"),
    (["--fullscreen", "--volume"], "option '--volume' needs a value"),
    (["--scale=large"], "--scale wants 'integer' or 'fit', not 'large'"),
)


def run(program, *words, stdout=subprocess.PIPE):
    """The program run with no display and no terminal: (status, output, error)."""
    done = subprocess.run(
        [program, *words],
        stdin=subprocess.DEVNULL,
        stdout=stdout,
        stderr=subprocess.PIPE,
        timeout=20,
        text=True,
    )
    return done.returncode, done.stdout or "", done.stderr


def expect(test, words, got, status, out=None, err=""):
    """Fails for each of status, output and error that is not as wanted (`out` None: any)."""
    what = " ".join(words)
    if got[0] != status:
        test.fail(f"{what}: status {got[0]}, not {status}")
    if out is not None and got[1] != out:
        test.fail(f"{what}: standard output is not as wanted:\n{got[1]}")
    if err is not None and got[2] != err:
        test.fail(f"{what}: standard error is not as wanted:\n{got[2]}")


def usage(program):
    status, out, err = run(program, "--help")
    return out if status == 0 and out.startswith(USAGE_START) and not err else None


def help_(test, program):
    got = run(program, "--help")
    expect(test, ["--help"], got, 0)
    if not got[1].startswith(USAGE_START):
        test.fail(f"--help: standard output is not the usage:\n{got[1]}")


def version(test, program):
    got = run(program, "--version")
    expect(test, ["--version"], got, 0)
    if not re.match(r"Vellmora I [0-9]", got[1]):
        test.fail(f"--version: standard output says: {got[1]!r}")


def bad(test, program):
    text = usage(program)
    if text is None:
        test.give_up("--help gives no usage to compare with")
    for words, message in BAD:
        expect(test, words, run(program, *words), 2, out="", err=f"vellmora: {message}\n{text}")


def full(test, program):
    with open("/dev/full", "w") as disk:
        status, _, err = run(program, "--help", stdout=disk)
    if status == 0:
        test.fail("--help into a full disk: status 0")
    if "cannot write to standard output" not in err:
        test.fail(f"--help into a full disk: nothing said: {err!r}")


def word(test, program):
    status, _, err = run(program, "hello", "42")
    if status != 1:
        test.fail(f"hello 42: status {status}, not the failure screen's 1")
    if "Graphics hardware not detected" not in err:
        test.fail(f"hello 42: no failure screen:\n{err}")


CASES = {"help": help_, "version": version, "bad": bad, "full": full, "word": word}

if __name__ == "__main__":
    no_desktop()
    main("options_test.py", CASES)
