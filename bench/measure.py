"""What every measurement of `bench/run.py` shares: the figures' arithmetic, the results file,
the CPU and memory of a process from /proc, and the run itself (`Bench`).

A section is a module `bench/sections/NAME.py` with one function, `run(bench)`: it measures,
writes its part of the results with `bench.out` and `bench.table`, and adds a note with
`bench.note` for each target it missed. The run gives it:

    bench.build, bench.program, bench.tool(NAME)   the build folder, build/vellmora, build/bench/NAME
    bench.here, bench.root                         bench/ and the source tree
    bench.test                                     a tests/harness Test: the scratch folder and the
                                                   stack of what was started, for the fixtures
                                                   (harness.x.start_x(bench.test), ...)
    bench.path(*parts)                             a path in the scratch folder
    bench.x()                                      the run's one X server (started at the first call;
                                                   DISPLAY exported), for every section that needs one
    bench.fixture(start, *args)                    start(bench.test, *args), a tests/harness fixture
                                                   (harness.sound's, harness.weston's); its giving up
                                                   fails the run
    with bench.scope(): ...                        what is started inside ends at its end, and the
                                                   environment is put back (servers of a section's own)
    bench.say(text)                                progress, on standard error ("run.py: text")
    bench.fail(message, *processes)                ends the run, failed, with what the processes wrote
    bench.start(name, argv, env=None, **popen)     a harness Process (NAME.out/.err in the scratch
                                                   folder); env: variables set (None: removed) over
                                                   the run's environment; popen: cwd=... and such
    bench.stop(process)                            SIGTERM, then its end and its children's
    bench.run(name, argv, env=None, limit=600, **popen)
                                                   runs to the end; its standard output as text, or
                                                   fails the run (a status other than 0, or too long)
    bench.start_watched(name, title, argv, env)    starts a program and waits for its first frame:
                                                   (process, milliseconds from the exec)
    bench.await_screen(name, title, x, y, rrggbb)  waits until the window shows that colour there
    bench.out(*lines), bench.table(header, rows)   the results, a line each
    bench.note(text)                               "What misses its target, and why"

The figures, as the results show them (every number formatted as C's printf does):

    fixed(value, decimals)            "%.{decimals}f"
    median(values)                    the middle one, or the mean of the two middle ones
    spread(values, decimals=2)        "min / median / max"
    ratio(a, b, decimals=2, floor=0)  a / b, formatted; b at or below 0 counts as `floor`
    verdict(ok)                       "yes" or "**no**"

From /proc:

    TICKS                             clock ticks a second (utime and stime count in them)
    cpu_ticks(pid)                    user and system time so far, in ticks; None once it ended
    cpu_mark(pids)                    Mark(at, ticks): the moment (time.monotonic) and each one's ticks
    cpu_span(pids, seconds)           Span(seconds, ticks): each one's ticks over the next `seconds`
    span_percent(span, which=None)    % of one core: of all the pids together, or of those indices
    cpu_percent(pid, seconds)         % of one core over the next `seconds`; None once it ended
    peak_rss_kb(pid)                  VmHWM in KiB; None once it ended
"""

import collections
import contextlib
import os
import signal
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))

from harness import GiveUp, Test  # noqa: E402
from harness.x import start_x  # noqa: E402

ME = "run.py"
TICKS = os.sysconf("SC_CLK_TCK")

# --- the figures -------------------------------------------------------------------------------


def fixed(value, decimals):
    return f"{value:.{decimals}f}"


def median(values):
    values = sorted(values)
    if not values:
        raise ValueError("the median of no figures")
    return statistics.median(values)


def spread(values, decimals=2):
    values = sorted(values)
    if not values:
        raise ValueError("the spread of no figures")
    return " / ".join(
        fixed(v, decimals) for v in (values[0], statistics.median(values), values[-1])
    )


def ratio(a, b, decimals=2, floor=0.0):
    """a / b, formatted; a baseline at or below 0 counts as `floor` (0: division by zero)."""
    return fixed(a / (b if b > 0 else floor), decimals)


def verdict(ok):
    return "yes" if ok else "**no**"


# --- /proc ---------------------------------------------------------------------------------------


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command's name (the state first), or None once the
    process has ended (gone, or a zombie not yet reaped)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(b")") + 2 :].split()
    return None if fields[0] in (b"Z", b"X") else fields


def cpu_ticks(pid):
    fields = _stat_fields(pid)
    # utime and stime are the 12th and 13th fields after the name.
    return None if fields is None else int(fields[11]) + int(fields[12])


Mark = collections.namedtuple("Mark", "at ticks")
Span = collections.namedtuple("Span", "seconds ticks")


def cpu_mark(pids):
    """The moment and every process's CPU ticks so far; None when one of them has ended."""
    at = time.monotonic()
    ticks = [cpu_ticks(p) for p in pids]
    return None if None in ticks else Mark(at, ticks)


def cpu_span(pids, seconds):
    """Every process's CPU ticks over the next `seconds`; None when one of them ended."""
    a = cpu_mark(pids)
    if a is None:
        return None
    time.sleep(seconds)
    b = cpu_mark(pids)
    if b is None:
        return None
    return Span(b.at - a.at, [y - x for x, y in zip(a.ticks, b.ticks)])


def span_percent(span, which=None):
    """The span's CPU in % of one core: of all its processes, or of the indices in `which`."""
    chosen = span.ticks if which is None else [span.ticks[i] for i in which]
    return 100 * sum(chosen) / TICKS / span.seconds


def cpu_percent(pid, seconds):
    span = cpu_span([pid], seconds)
    return None if span is None else span_percent(span)


def peak_rss_kb(pid):
    if _stat_fields(pid) is None:
        return None
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


# --- the run -------------------------------------------------------------------------------------


class Failed(Exception):
    """A measurement could not be made: the run ends, failed, its scratch folder kept."""


class Bench:
    """The run as a section sees it (see the module's docstring)."""

    def __init__(self, build, sections, test):
        self.build = os.path.realpath(build)
        self.sections = list(sections)
        self.test = test
        self.here, self.root = HERE, ROOT
        self.program = os.path.join(self.build, "vellmora")
        self.lines = []
        self.notes = []
        self._display = None

    # paths and programs

    def tool(self, name):
        return os.path.join(self.build, "bench", name)

    def path(self, *parts):
        return self.test.path(*parts)

    # the way out

    def say(self, text):
        print(f"{ME}: {text}", file=sys.stderr, flush=True)

    def fail(self, message, *processes):
        for p in processes:
            print(p.logs(), file=sys.stderr, flush=True)
        raise Failed(message)

    # processes

    @staticmethod
    def environment(env):
        merged = dict(os.environ)
        for name, value in (env or {}).items():
            if value is None:
                merged.pop(name, None)
            else:
                merged[name] = value
        return merged

    def start(self, name, argv, env=None, **popen):
        return self.test.start(name, [str(a) for a in argv], env=self.environment(env), **popen)

    def stop(self, process, limit=5):
        if process.alive():
            with contextlib.suppress(ProcessLookupError):
                os.kill(process.pid, signal.SIGTERM)
            if process.wait(limit) is None:
                process.end()
        process.end()

    def run(self, name, argv, env=None, limit=600, **popen):
        process = self.start(name, argv, env, **popen)
        status = process.wait(limit)
        if status is None:
            process.end()
            self.fail(f"{name}: still running after {limit} s", process)
        if status != 0:
            self.fail(f"{name}: exit status {status}", process)
        with open(self.path(f"{name}.out"), errors="replace") as f:
            return f.read()

    def fixture(self, start, *args, **kwargs):
        """start(bench.test, ...), a fixture of tests/harness; its giving up fails the run."""
        try:
            return start(self.test, *args, **kwargs)
        except GiveUp as e:
            raise Failed(f"{getattr(start, '__name__', start)} did not come up (see above)") from e

    def x(self):
        """The run's X server, started at the first call; its DISPLAY."""
        if self._display is None:
            self.fixture(start_x)
            self._display = os.environ["DISPLAY"]
        return self._display

    @contextlib.contextmanager
    def scope(self):
        """What is started inside (servers of a section's own: bench.fixture(start_x), ...) ends at
        the scope's end, and the environment the fixtures exported is put back."""
        saved = self.test.stack, dict(os.environ), self._display
        self.test.stack = contextlib.ExitStack()
        try:
            with self.test.stack:
                yield
        finally:
            self.test.stack, environment, self._display = saved
            os.environ.clear()
            os.environ.update(environment)

    def start_watched(self, name, title, argv, env=None, limit=20):
        """Starts the program and waits for its first frame, when the window shows white at
        (600, 400), as the minimal program's frame and our try screen do: (process, milliseconds
        from the exec to that frame)."""
        t0 = f"{time.time():.6f}"
        process = self.start(name, argv, env)
        watcher = self.start(
            f"{name}.first_frame", [self.tool("first_frame"), title, 600, 400, "ffffff", t0, limit]
        )
        status = watcher.wait(limit + 10)
        if status != 0:
            self.fail(f'{name}: no first frame of "{title}"', process, watcher)
        with open(self.path(f"{name}.first_frame.out")) as f:
            return process, float(f.read().split()[0])

    def await_screen(self, name, title, x, y, rgb, process=None, limit=10):
        """Waits until the window shows colour `rgb` at (x, y): the program has reached that screen."""
        watcher = self.start(
            f"{name}.screen",
            [self.tool("first_frame"), title, x, y, rgb, f"{time.time():.6f}", limit],
        )
        if watcher.wait(limit + 10) != 0:
            self.fail(
                f"{name}: the window never showed #{rgb} at ({x}, {y})",
                *[p for p in (process, watcher) if p],
            )

    # the results

    def out(self, *lines):
        self.lines.extend(lines)

    def table(self, header, rows):
        """A Markdown table: the header's cells, then a row of cells for each row."""
        self.out(_row(header), "|" + "---|" * len(header))
        for row in rows:
            self.out(_row(row))

    def note(self, text):
        self.notes.append(text)

    def text(self):
        return "\n".join(self.lines) + "\n"


def _row(cells):
    """A table's row: an empty cell is "| |", as a hand-written table has it."""
    return "".join(f"| {c} " if str(c) else "| " for c in cells) + "|"


class Run(Test):
    """The harness's Test for the whole run: its scratch folder and its stack. What went wrong
    goes to standard error, as the results may go to standard output."""

    def fail(self, message):
        self.failures += 1
        print(f"{ME}: {message}", file=sys.stderr, flush=True)


def new_test(name):
    return Run(ME, name, kept="logs kept in")
