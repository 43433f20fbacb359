#!/usr/bin/python3
"""The newcomer's path, as a newcomer walks it: a fresh Debian 12 root made by mmdebstrap
(--variant=important, the packages of a new installation, with git and sudo added, and the
package lists an installation leaves), a user with sudo, the project's tree in that user's home
as the source folder has it now (its uncommitted changes and new files too), an X server beside
it. Then, in a real terminal, the user's login shell in the root, `cd vellmora`, and the lines
of the README's first sh block typed there one by one, as written. `make run` must bring up the
window: a whole session is played through it to its end, and make must end with status 0; every
line must end with status 0, and `make test` with no test failed. Nothing may stop at a
question: a line that has not ended in its time, or whose terminal has not changed for 5
minutes, fails the test, which shows the terminal as it is.

It prints its figures as a table: for each step its time, the packages it installed, their
download and their size installed; and the time from `make run` typed to the window.

Usage: tests/newcomer/fresh_root.py [SOURCE_DIR]    (as root: it makes a root and enters it)
  VELLMORA_MIRROR, VELLMORA_SECURITY: the archive to use (packaging/debian_sources.sh)
Exit status 0 passed, 1 failed, 77 skipped. The root and the logs are deleted when it passed,
kept (and named) when it failed.

The root differs from a booted machine only where a chroot must: the kernel's file systems
(/proc, /sys, /dev with /dev/pts and /dev/shm) are the machine's own, mounted in a mount
namespace of the terminal's own, so that nothing is left mounted on any way out; the X server
runs outside and is reached through its abstract socket, as the network is shared. Nothing else
is added: the whole suite runs there as it is. The user's sudo asks no password (NOPASSWD), as
the test types none.
"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from common import run  # noqa: E402
from session import play_session  # noqa: E402
from terminal import Terminal  # noqa: E402

from harness import need  # noqa: E402
from harness.x import Window, await_window, start_x, visible_windows  # noqa: E402

ME = "fresh_root.py"
TITLE = "Vellmora I"
USER = "newcomer"
SUITE = "bookworm"
SOURCES = os.path.join(HERE, "..", "..", "packaging", "debian_sources.sh")
# How long a line of the README may take, by its start; any other, 900 s.
LIMITS = (("make run", 1800), ("make test", 3600))
STILL = 300  # seconds the terminal may stand unchanged while a line runs

# The shell writes its PID, the status of the line that ended and the time at every prompt, as
# a desktop's terminal learns of a command's end (VTE's PROMPT_COMMAND). A shell started by a
# test writes lines too, with its own PID.
PROMPT_COMMAND = 'printf "%s %s %s\\n" "$$" "$?" "$EPOCHREALTIME" >>/var/tmp/newcomer-prompts'
# Run in a mount namespace of its own: the kernel's file systems in the root, then the user's
# login shell there.
ENTER = (
    'mount -t proc proc "$1/proc" && mount --rbind /sys "$1/sys" && mount --rbind /dev "$1/dev" &&\n'
    '  exec chroot "$1" runuser --login --whitelist-environment=DISPLAY,PROMPT_COMMAND "$2"'
)
# Read from the sourced file: the apt lines, then the packages the root needs to reach them.
FIND_SOURCES = """
source "$1" && find_debian_sources "$2" || exit 1
for s in "${debian_sources[@]}"; do printf 'source\\0%s\\0' "$s"; done
for p in "${debian_includes[@]}"; do printf 'include\\0%s\\0' "$p"; done
"""


def is_command(line, command):
    """Whether the typed line runs `command` (make run, make test), with or without arguments."""
    return re.match(re.escape(command) + r"(\s|$)", line) is not None


def debian_sources():
    """Debian's archive as this machine's apt has it (packaging/debian_sources.sh): the apt lines
    for mmdebstrap and the packages the root needs to reach them; None, said on standard error by
    the script, when there is none."""
    done = subprocess.run(
        ["bash", "-c", FIND_SOURCES, "find_sources", SOURCES, SUITE], stdout=subprocess.PIPE
    )
    if done.returncode != 0:
        return None
    words = done.stdout.decode().split("\0")[:-1]
    pairs = list(zip(words[0::2], words[1::2]))
    return [v for k, v in pairs if k == "source"], [v for k, v in pairs if k == "include"]


class Root:
    """The Debian root, and what it has installed."""

    def __init__(self, path):
        self.path = path

    def _installed(self, field):
        done = subprocess.run(
            [
                "dpkg-query",
                f"--admindir={self.path}/var/lib/dpkg",
                "-W",
                "-f",
                "${db:Status-Status} " + field + "\\n",
            ],
            capture_output=True,
            text=True,
        )
        return [
            line[len("installed ") :]
            for line in done.stdout.splitlines()
            if line.startswith("installed ")
        ]

    def packages(self):
        """How many packages are installed, and their installed size in kB."""
        sizes = self._installed("${Installed-Size}")
        return len(sizes), sum(int(s) for s in sizes if s.strip().isdigit())

    def installed(self):
        """The installed packages as PACKAGE[:ARCH]=VERSION."""
        return set(self._installed("${binary:Package}=${Version}"))

    def download_mb(self, before):
        """The download, in MB, of the packages installed since `before` was taken: their size in
        the archive's index, as apt's "Need to get" counts it (`apt` keeps no copy to measure)."""
        new = sorted(self.installed() - before)
        if not new:
            return "0.0"
        done = subprocess.run(
            ["chroot", self.path, "apt-cache", "show", "--no-all-versions", *new],
            capture_output=True,
            text=True,
            errors="replace",
        )
        total, got, seen = 0, set(), False
        for line in done.stdout.splitlines():
            if line.startswith("Package:"):
                name = line.split()[1] if len(line.split()) > 1 else ""
                seen = name in got
                got.add(name)
            elif line.startswith("Size:") and not seen:
                total += int(line.split()[1])
        return f"{total / 1e6:.1f}"

    def processes(self):
        """The PIDs of the processes whose root directory is this root."""
        try:
            root = os.stat(self.path)
        except OSError:
            return []
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            with contextlib.suppress(OSError):
                st = os.stat(f"/proc/{entry}/root")
                if (st.st_dev, st.st_ino) == (root.st_dev, root.st_ino):
                    found.append(int(entry))
        return found


def copy_work_tree(source_dir, tree):
    """The work tree of `source_dir` over its clone `tree`: every file tracked or new (not
    ignored) as it is now, and the tracked files deleted there deleted here."""

    def listed(*options):
        done = subprocess.run(
            ["git", "-C", source_dir, "ls-files", "-z", *options], capture_output=True, check=True
        )
        return [os.fsdecode(f) for f in done.stdout.split(b"\0") if f]

    for name in listed("--cached", "--others", "--exclude-standard"):
        src, dst = os.path.join(source_dir, name), os.path.join(tree, name)
        if not os.path.lexists(src) or os.path.isdir(src) and not os.path.islink(src):
            continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.lexists(dst) and (os.path.islink(dst) or not os.path.isdir(dst)):
            os.remove(dst)
        shutil.copy2(src, dst, follow_symlinks=False)
    for name in listed("--deleted"):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(tree, name))


class Newcomer:
    """The run: the root, the terminal, the steps typed, and their figures."""

    def __init__(self, t, source_dir):
        self.t, self.source_dir = t, source_dir
        self.root = Root(t.path("root"))
        self.prompts = os.path.join(self.root.path, "var/tmp/newcomer-prompts")
        self.figures = []
        self.window_seconds = None
        self.terminal = None
        self.shell_pid, self.prompts_seen = None, 0
        self.step, self.step_start, self.step_limit = None, time.monotonic(), 60

    # --- the figures, and the way out of a failed step

    def print_figures(self):
        print()
        print("| step | seconds | packages installed | download (MB) | installed (MB) |")
        print("|---|---|---|---|---|")
        for row in self.figures:
            print(row)
        print()
        if self.window_seconds is not None:
            print(f"From `make run` typed to the window: {self.window_seconds} s")
        else:
            print("No window came up.")
        print(flush=True)

    def stop_here(self):
        """A step failed: what the terminal shows, what runs on it, the figures so far; the end."""
        print("--- the terminal shows")
        print(self.terminal.screen())
        tty = self.terminal.tty()
        if tty:
            print("--- the processes on it (one reading it waits in n_tty_read or wait_woken)")
            ps = subprocess.run(
                ["ps", "-o", "pid=,stat=,wchan:16=,args=", "-t", tty.removeprefix("/dev/")],
                capture_output=True,
                text=True,
                errors="replace",
            )
            for line in ps.stdout.splitlines():
                print(line[:200])
        print("---")
        self.print_figures()
        sys.exit(1)

    def end_root_processes(self):
        """Every process still running in the root, ended by PID; named first."""
        pids = self.root.processes()
        if not pids:
            return
        ps = subprocess.run(
            ["ps", "-o", "pid=,comm=", "-p", ",".join(map(str, pids))],
            capture_output=True,
            text=True,
        )
        print(f"{ME}: still running in the root, ended: {' '.join(ps.stdout.split())}", flush=True)
        for pid in pids:
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)

    # --- the root and the tree

    def make_root(self):
        found = debian_sources()
        if found is None:
            self.t.give_up("no Debian archive to make the root from")
        sources, extra = found
        includes = ",".join(["git", "sudo", *extra])
        print(
            f"{ME}: making a Debian {SUITE} root (mmdebstrap --variant=important, with {includes})",
            flush=True,
        )
        made = time.time()
        # In a mount namespace of its own: what it mounts in the root while it works goes with
        # it on any way out, a kill included.
        argv = [
            "unshare",
            "--mount",
            "--propagation",
            "private",
            "--",
            "mmdebstrap",
            "--variant=important",
        ]
        argv += [
            f"--include={includes}",
            "--skip=cleanup/apt/lists",
            SUITE,
            self.root.path,
            *sources,
        ]
        mmdebstrap = self.t.start("mmdebstrap", argv)
        status = mmdebstrap.wait(1800)
        if status != 0:
            why = "did not end within 1800 s" if status is None else "could not make the root"
            self.t.give_up(f"mmdebstrap {why}", mmdebstrap)
        root_seconds = time.time() - made
        packages, kb = self.root.packages()
        useradd = ["chroot", self.root.path, "useradd", "--create-home", "--shell", "/bin/bash"]
        useradd += ["--groups", "sudo", USER]
        if subprocess.run(useradd, stdin=subprocess.DEVNULL).returncode != 0:
            self.t.give_up(f"cannot add the user {USER}")
        sudoers = os.path.join(self.root.path, "etc/sudoers.d", USER)
        with open(sudoers, "w") as f:
            f.write(f"{USER} ALL=(ALL) NOPASSWD: ALL\n")
        os.chmod(sudoers, 0o440)
        self.figures.append(
            f"| the root made by mmdebstrap | {root_seconds:.1f} | {packages} in all | | {kb // 1024} in all |"
        )

    def copy_tree(self):
        """A clone of the source folder's commit, then its work tree over it as it is."""
        tree = os.path.join(self.root.path, "home", USER, "vellmora")
        clone = [
            "git",
            "-c",
            "advice.detachedHead=false",
            "clone",
            "--quiet",
            "--no-hardlinks",
            self.source_dir,
            tree,
        ]
        if subprocess.run(clone, stdin=subprocess.DEVNULL).returncode != 0:
            self.t.give_up(f"cannot clone {self.source_dir}")
        try:
            copy_work_tree(self.source_dir, tree)
        except (OSError, subprocess.CalledProcessError) as e:
            self.t.give_up(f"cannot copy the work tree of {self.source_dir}: {e}")
        subprocess.run(
            ["chroot", self.root.path, "chown", "-R", f"{USER}:{USER}", f"/home/{USER}/vellmora"]
        )
        status = subprocess.run(
            ["git", "-C", self.source_dir, "status", "--porcelain"], capture_output=True, text=True
        )
        changed = len(status.stdout.splitlines())
        print(
            f"{ME}: the tree of {self.source_dir} in /home/{USER}/vellmora"
            f" ({changed} files changed or new against its commit)",
            flush=True,
        )
        return tree

    # --- the terminal and the prompts

    def open_terminal(self):
        start_x(self.t)
        self.t.stack.callback(self.end_root_processes)
        self.terminal = Terminal(self.t)
        enter = ["unshare", "--mount", "--propagation", "private", "--"]
        enter += ["bash", "-c", ENTER, "enter", self.root.path, USER]
        if not self.terminal.open(enter, env=[f"PROMPT_COMMAND={PROMPT_COMMAND}"]):
            self.t.give_up("cannot start tmux")

    def prompt_lines(self):
        """The lines the shell of the terminal has written at its prompts, as (status, time)."""
        try:
            with open(self.prompts) as f:
                lines = [line.split() for line in f]
        except OSError:
            return []
        return [
            (fields[1], fields[2])
            for fields in lines
            if len(fields) == 3 and fields[0] == self.shell_pid
        ]

    def stuck(self):
        """Whether the step has stood too long, having failed: the shell ended, the step ran past
        its limit, or the terminal has not changed for 5 minutes (something waits for an answer)."""
        status = self.terminal.status()
        if status is not None:
            self.t.fail(f"{self.step}: the shell ended (status {status})")
            return True
        if time.monotonic() - self.step_start > self.step_limit:
            self.t.fail(f"{self.step}: not ended within {self.step_limit} s")
            return True
        if self.terminal.unchanged_for() >= STILL:
            self.t.fail(f"{self.step}: the terminal has not changed for {STILL} s (a question?)")
            return True
        return False

    def await_login(self):
        self.step, self.step_start, self.step_limit = "the login shell", time.monotonic(), 60
        while True:
            with contextlib.suppress(OSError), open(self.prompts) as f:
                first = f.readline().split()
                if first:
                    self.shell_pid, self.prompts_seen = first[0], 1
                    return True
            if self.stuck():
                return False
            time.sleep(0.2)

    def await_prompt(self):
        """Waits until the shell shows its next prompt; returns (status, time), or None, having
        failed, when the step stands too long."""
        while True:
            lines = self.prompt_lines()
            if len(lines) > self.prompts_seen:
                status, when = lines[self.prompts_seen]
                self.prompts_seen += 1
                return int(status), float(when)
            if self.stuck():
                return None
            time.sleep(0.2)

    # --- the lines typed

    def type_line(self, line, limit):
        """Types `line` and waits for its end, up to `limit` s; adds its figures (what it
        installed) to the table, also when it did not end. Returns whether it ended with 0."""
        self.step, self.step_limit, self.step_start = f"`{line}`", limit, time.monotonic()
        packages_before, kb_before = self.root.packages()
        installed_before = self.root.installed()
        print(f"{ME}: typed {self.step}", flush=True)
        typed = time.time()
        self.terminal.type(line)
        if is_command(line, "make run"):
            ended = self.play_make_run(typed)
        else:
            ended = self.await_prompt()
        packages, kb = self.root.packages()
        if ended is not None:
            took = f"{ended[1] - typed:.1f}"
        else:
            took = f"{time.time() - typed:.1f} (did not end)"
        # The line without its comment, in the table.
        label = line.split("#", 1)[0].rstrip(" ")
        download = self.root.download_mb(installed_before)
        self.figures.append(
            f"| `{label}` | {took} | {packages - packages_before} | {download} | {int((kb - kb_before) / 1024)} |"
        )
        if ended is None or ended[0] is None:
            return False
        print(f"{ME}: {self.step} ended with status {ended[0]} after {took} s", flush=True)
        if ended[0] != 0:
            self.t.fail(f"{self.step} ended with status {ended[0]}")
            return False
        return True

    def play_make_run(self, typed):
        """make run, typed at `typed`: its window, then a whole session through it; the About
        screen's countdown ends the program, and make must end within 15 s of X. Sets
        window_seconds. Returns what await_prompt does, or None when a step did not come, or
        (None, time) when make ended without a window; having failed."""
        while not visible_windows(TITLE):
            if len(self.prompt_lines()) > self.prompts_seen:
                status, when = self.await_prompt()
                self.t.fail(f"{self.step} ended with status {status} before any window came up")
                return None, when
            if self.stuck():
                return None
            time.sleep(0.1)
        self.window_seconds = f"{time.time() - typed:.1f}"
        print(f"{ME}: the window after {self.window_seconds} s", flush=True)
        wid = await_window(self.terminal, TITLE, 10)
        if wid is None:
            self.t.fail(f'{self.step}: no window named "{TITLE}" stayed')
            return None
        failure = play_session(Window(self.t, wid))
        if failure:
            self.t.fail(f"{self.step}: {failure}")
            return None
        self.step_limit = time.monotonic() - self.step_start + 15
        return self.await_prompt()

    def walk(self):
        self.make_root()
        tree = self.copy_tree()
        self.open_terminal()
        if not self.await_login():
            self.stop_here()
        if not self.type_line("cd vellmora", 10):
            self.stop_here()
        lines = readme_block(os.path.join(tree, "README.md"))
        if not lines:
            self.t.give_up("README.md has no sh block")
        for line in lines:
            limit = next((s for start, s in LIMITS if line.startswith(start)), 900)
            if not self.type_line(line, limit):
                self.stop_here()
            if is_command(line, "make test"):
                self.check_make_test()

        self.step, self.step_start, self.step_limit = "exit", time.monotonic(), 30
        self.terminal.type("exit")
        while self.terminal.status() is None:
            if time.monotonic() - self.step_start >= self.step_limit:
                self.t.fail("the login shell did not end")
                break
            time.sleep(0.2)

        if self.window_seconds is None:
            self.t.fail("no line of the README's sh block is make run")
        if self.t.failures:
            self.stop_here()
        self.print_figures()
        print(f"{ME}: passed in {self.t.seconds()} s", flush=True)

    def check_make_test(self):
        """ctest's summary in the terminal's log: no test failed. The tests skipped, if any, are
        listed: a test that cannot run here says why in its own output."""
        log = self.terminal.log_lines()
        summaries = [
            line
            for line in log
            if re.match(r"[0-9]+% tests passed, [0-9]+ tests failed out of", line)
        ]
        summary = summaries[-1] if summaries else ""
        print(f"{ME}: make test: {summary or 'no summary from ctest'}", flush=True)
        listing = False
        for line in log:
            if line.startswith("The following tests did not run:"):
                listing = True
            elif listing and line[:1] and not line[:1].isspace():
                listing = False
            elif listing and line[:1].isspace():
                print("  skipped: " + line.lstrip())
        if " 0 tests failed" not in summary:
            self.t.fail(f"make test: {summary or 'no summary from ctest'}")


def readme_block(path):
    """The lines of the README's first sh block."""
    lines, inside = [], False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not inside:
                inside = line == "```sh"
            elif line.startswith("```"):
                break
            else:
                lines.append(line)
    return lines


def fresh_root(t, source_dir):
    if os.geteuid() != 0:
        print(
            f"{ME}: skipped, it needs root: it makes a Debian root with mmdebstrap and enters it (chroot)"
        )
        sys.exit(77)
    need(ME, "mmdebstrap", "tmux", "Xvfb", "xdotool", "import", "unshare", "git", "dpkg-query")
    Newcomer(t, source_dir).walk()


if __name__ == "__main__":
    source = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", ".."))
    run(ME, "fresh-root", lambda t: fresh_root(t, source), kept="the root and the logs are kept in")
