#!/usr/bin/python3
"""The harness on small test scripts of its own: what a passing, a failing and a skipped case
print and exit with, and whether the scratch folder is removed or kept; a process and its child
ended on every way out (the case returned, raised, or got SIGTERM); and a case started in a
terminal running without it, standard input from /dev/null.

Usage: harness_test.py (exit status 0 passed, 1 failed)
"""

import os
import pty
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# Each script: its case's body, after a prologue that writes the PIDs it starts to ./pids.
PROLOGUE = f"""
import os, subprocess, sys, time
sys.dont_write_bytecode = True
sys.path.insert(0, {TESTS!r})
from harness import main, need
def started(t, *argv):
    p = t.start("child", list(argv))
    with open("pids", "a") as f:
        f.write(f"{{p.pid}}\\n")
    return p
"""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Harness(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vellmora-harness-test.")
        self.env = dict(os.environ, TMPDIR=self.dir)

    def tearDown(self):
        for pid in self.pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        subprocess.run(["rm", "-rf", self.dir])

    def pids(self):
        try:
            with open(os.path.join(self.dir, "pids")) as f:
                return [int(line) for line in f]
        except OSError:
            return []

    def script(self, body):
        path = os.path.join(self.dir, "case.py")
        with open(path, "w") as f:
            f.write(PROLOGUE + textwrap.dedent(body))
        return path

    def run_case(self, body):
        argv = [sys.executable, self.script(body), "it"]
        done = subprocess.run(
            argv,
            cwd=self.dir,
            env=self.env,
            capture_output=True,
            text=True,
            stdin=subprocess.DEVNULL,
        )
        return done.returncode, done.stdout

    def scratch(self):
        return [d for d in os.listdir(self.dir) if d.startswith("vellmora-demo.")]

    def test_passed_removes_the_folder(self):
        status, out = self.run_case('main("demo", {"it": lambda t: started(t, "sleep", "100")})')
        self.assertEqual((status, out), (0, "demo it: passed\n"))
        self.assertEqual(self.scratch(), [])
        self.assertEqual([p for p in self.pids() if alive(p)], [])

    def test_failed_keeps_and_names_the_folder(self):
        status, out = self.run_case(
            'main("demo", {"it": lambda t: (started(t, "sleep", "100"), t.fail("no"))})'
        )
        self.assertEqual(status, 1)
        kept = self.scratch()
        self.assertEqual(len(kept), 1)
        self.assertEqual(
            out, f"FAIL (it): no\ndemo it: logs kept in {os.path.join(self.dir, kept[0])}\n"
        )
        self.assertEqual([p for p in self.pids() if alive(p)], [])

    def test_a_raising_case_fails_and_ends_what_it_started(self):
        status, out = self.run_case(
            """
            def it(t):
                started(t, "sleep", "100")
                raise ValueError("broken")
            main("demo", {"it": it})
        """
        )
        self.assertEqual(status, 1)
        self.assertIn("FAIL (it): the test raised:", out)
        self.assertIn("ValueError: broken", out)
        self.assertEqual([p for p in self.pids() if alive(p)], [])

    def test_sigterm_ends_the_process_and_its_child(self):
        # A shell whose own child is the sleep: both go, by PID.
        path = self.script(
            """
            def it(t):
                p = started(t, "sh", "-c", "sleep 100 & echo $! >>pids; wait")
                while len(open("pids").read().split()) < 2:
                    time.sleep(0.01)
                print("ready", flush=True)
                time.sleep(100)
            main("demo", {"it": it})
        """
        )
        argv = [sys.executable, path, "it"]
        case = subprocess.Popen(
            argv,
            cwd=self.dir,
            env=self.env,
            stdout=subprocess.PIPE,
            text=True,
            stdin=subprocess.DEVNULL,
        )
        self.assertEqual(case.stdout.readline(), "ready\n")
        self.assertEqual(len([p for p in self.pids() if alive(p)]), 2)
        case.send_signal(signal.SIGTERM)
        out = case.stdout.read()
        self.assertEqual(case.wait(), 1)
        case.stdout.close()
        self.assertIn("FAIL (it): stopped by SIGTERM", out)
        self.assertEqual(len(self.scratch()), 1)
        self.assertEqual([p for p in self.pids() if alive(p)], [])

    def test_a_missing_tool_skips_before_any_folder(self):
        status, out = self.run_case(
            'main("demo", {"it": lambda t: need(t.me, "no-such-tool-here")})'
        )
        self.assertEqual((status, out), (77, "demo: skipped, no-such-tool-here is not installed\n"))
        self.assertEqual(self.scratch(), [])

    def test_a_case_started_in_a_terminal_runs_without_it(self):
        # What the case sees: a controlling terminal, and whether standard input is one.
        body = """
            def it(t):
                try:
                    os.close(os.open("/dev/tty", os.O_RDWR))
                    t.fail("still has a controlling terminal")
                except OSError:
                    pass
                if os.isatty(0):
                    t.fail("standard input is a terminal")
            main("demo", {"it": it})
        """
        path = self.script(body)
        for leader in (True, False):
            with self.subTest(session_leader=leader):
                # As a session leader (a tmux pane's command) and as CTest's child in a terminal.
                argv = [sys.executable, path, "it"]
                if not leader:
                    argv = ["sh", "-c", '"$@"; exit $?', "sh", *argv]
                pid, fd = pty.fork()
                if pid == 0:
                    os.chdir(self.dir)
                    os.execvpe(argv[0], argv, self.env)
                out = b""
                while True:
                    try:
                        chunk = os.read(fd, 1024)
                    except OSError:
                        break
                    if not chunk:
                        break
                    out += chunk
                _, status = os.waitpid(pid, 0)
                os.close(fd)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0, out.decode(errors="replace"))
                self.assertIn(b"demo it: passed", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
