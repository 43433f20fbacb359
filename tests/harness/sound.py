"""A sound server of the test's own, with one null sink, `listener`, whose monitor is recorded.

`start_sound(test, kind, rate)` starts the server with every path it or a client could use in
the test's scratch folder, and exports the environment that makes every client of ours (SDL's
pulseaudio driver, parec, pactl) reach that server and no other; it stops on the way out. Two
kinds of server, both spoken to through the PulseAudio protocol:

  pulseaudio  a PulseAudio daemon, the null sink one of its modules
  pipewire    PipeWire as Debian runs it on a desktop: pipewire, wireplumber as its session
              manager and a second pipewire with the protocol's module, as pipewire-pulse is,
              with a session bus of their own (wireplumber ends at once without one); the
              null sink a support.null-audio-sink node in the graph

    need(t.me, *SOUND_TOOLS[kind])
    server = start_sound(t, kind)         # returns once `listener` is the default sink
    recorder = server.record("capture.raw")   # float32le mono at the sink's rate
    server.streams()                      # the streams playing, one line each
    server.freeze(); server.thaw()        # a server that stops answering, and comes back
    server.frozen()                       # whether it is stopped still
"""

import contextlib
import os
import signal
import subprocess

from .core import Process, wait_until

# The tools a server of each kind needs, clients included: for `need(me, *SOUND_TOOLS[kind])`.
SOUND_TOOLS = {
    "pulseaudio": ("pulseaudio", "pactl", "parec"),
    "pipewire": ("pipewire", "wireplumber", "dbus-daemon", "pactl", "parec"),
}

# How long the server and each of its parts may take to come up, and to end.
START_LIMIT = 10
STOP_LIMIT = 10
# How long a pactl may wait for an answer: a stopped server never gives one.
PACTL_LIMIT = 5

PIPEWIRE_CONF = """\
context.properties = {{
  default.clock.rate = {rate}
  default.clock.allowed-rates = [ {rate} ]
}}
context.objects = [
  {{ factory = adapter
    args = {{
      factory.name     = support.null-audio-sink
      node.name        = listener
      node.description = listener
      media.class      = Audio/Sink
      audio.format     = F32
      audio.rate       = {rate}
      audio.channels   = 1
      audio.position   = [ MONO ]
      object.linger    = true
    }}
  }}
]
"""

PULSE_CONF = """\
context.spa-libs = {{
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}}
context.modules = [
  {{ name = libpipewire-module-rt args = {{ nice.level = -11 }} flags = [ ifexists nofail ] }}
  {{ name = libpipewire-module-protocol-native }}
  {{ name = libpipewire-module-client-node }}
  {{ name = libpipewire-module-adapter }}
  {{ name = libpipewire-module-metadata }}
  {{ name = libpipewire-module-protocol-pulse }}
]
pulse.properties = {{
  server.address = [ "unix:{socket}" ]
  vm.overrides = {{ pulse.min.quantum = 1024/48000 }}
}}
"""

BUS_CONF = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class _Owner:
    """What a server's Process sees as its test: the scratch folder, and the server's own stack,
    so that the server, not the test, decides the order in which its processes end."""

    def __init__(self, test, stack):
        self.path, self.stack = test.path, stack


class SoundServer:
    """A running server (see start_sound): its processes as started, its streams, its monitor."""

    def __init__(self, test, kind, rate):
        self.test, self.kind, self.rate = test, kind, rate
        self.processes = []
        self.work = test.path("sound")
        self.socket = os.path.join(self.work, "pulse", "native")
        self._ends = contextlib.ExitStack()
        self._owner = _Owner(test, self._ends)
        self.last_error = None

    # --- what a test asks of it ---

    def alive(self):
        """Whether every process of the server still runs."""
        return bool(self.processes) and all(p.alive() for p in self.processes)

    def pactl(self, *args):
        """pactl ARGS on our server: (status, output, errors); status None when it got no
        answer within PACTL_LIMIT s."""
        try:
            done = subprocess.run(
                ["pactl", *args],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                timeout=PACTL_LIMIT,
            )
        except subprocess.TimeoutExpired:
            return None, "", f"pactl {' '.join(args)}: no answer within {PACTL_LIMIT} s"
        return done.returncode, done.stdout, done.stderr

    def has_listener(self):
        """Whether the server answers with `listener` as its default sink."""
        status, out, _ = self.pactl("info")
        return status == 0 and "Default Sink: listener" in out.splitlines()

    def streams(self):
        """The streams playing on the server, one line each (`pactl list short sink-inputs`);
        None when the server does not answer (what pactl said is in self.last_error)."""
        status, out, err = self.pactl("list", "short", "sink-inputs")
        if status != 0:
            self.last_error = err.strip() or f"pactl exited with {status}"
            return None
        return [line for line in out.splitlines() if line.strip()]

    def record(self, name, client_name="listener"):
        """Records the sink's monitor, as the server's clock takes it, into test.path(name): raw
        32-bit little-endian floats, one channel, at the sink's rate (what reveal_analysis
        reads). Ends on the way out; its messages are in NAME.recorder.err."""
        argv = [
            "parec",
            "--device=listener.monitor",
            "--format=float32le",
            "--channels=1",
            f"--rate={self.rate}",
            "--latency-msec=10",
            "--raw",
            f"--client-name={client_name}",
            self.test.path(name),
        ]
        return self.test.start(f"{name}.recorder", argv)

    def freeze(self):
        """Stops every process of the server (SIGSTOP): it takes connections and answers none."""
        self._signal(signal.SIGSTOP)

    def frozen(self):
        """Whether every process of the server is stopped (state T in /proc)."""

        def state(pid):
            try:
                with open(f"/proc/{pid}/stat", "rb") as f:
                    stat = f.read()
            except OSError:
                return None
            # The command's name is in parentheses and may hold anything: the state follows the last ')'.
            return stat[stat.rindex(b")") + 2 : stat.rindex(b")") + 3]

        return bool(self.processes) and all(
            p.alive() and state(p.pid) == b"T" for p in self.processes
        )

    def thaw(self):
        """Lets every process of the server go on (SIGCONT)."""
        self._signal(signal.SIGCONT)

    def stop(self):
        """Ends the server's processes, the last started first, and waits for each (at most
        STOP_LIMIT s, then it is killed). A stopped process takes no SIGTERM until it is
        continued, so every one is continued first. Nothing once they have ended."""
        self.thaw()
        for p in reversed(self.processes):
            if p.alive():
                with contextlib.suppress(ProcessLookupError):
                    p.popen.terminate()
                if p.wait(STOP_LIMIT) is None:
                    p.end()
        self._ends.close()

    def logs(self):
        """What its processes wrote, for a failure's report."""
        return "\n".join(p.logs() for p in self.processes)

    def _signal(self, signum):
        for p in self.processes:
            if p.alive():
                with contextlib.suppress(ProcessLookupError):
                    os.kill(p.pid, signum)

    # --- starting it ---

    def _start(self, name, argv):
        """A server process with no display (a server must not become an X client of ours), its
        output in NAME.out and NAME.err in the scratch folder."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        process = Process(self._owner, name, argv, env=env)
        self.processes.append(process)
        return process

    def _awaits(self, check):
        """Calls `check` every 0.1 s until it is true, for at most START_LIMIT s or until a
        process of the server has ended."""
        return wait_until(check, START_LIMIT, watched=self.processes)

    def _environment(self):
        """No other server can be reached, nor one started on our behalf: no autospawn, and
        the only server named is ours. PulseAudio gets no session bus (which would offer to
        start one); PipeWire gets one of its own."""
        work, runtime = self.work, os.path.dirname(self.socket)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        client_conf = os.path.join(work, "client.conf")
        _write(client_conf, f"autospawn = no\ndefault-server = unix:{self.socket}\n")
        os.environ.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_RUNTIME_DIR=runtime,
            XDG_STATE_HOME=os.path.join(home, ".local", "state"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            PULSE_RUNTIME_PATH=runtime,
            PULSE_STATE_PATH=os.path.join(runtime, "state"),
            PULSE_CLIENTCONFIG=client_conf,
            PULSE_SERVER=f"unix:{self.socket}",
            PULSE_COOKIE=os.path.join(work, "cookie"),
            DBUS_SESSION_BUS_ADDRESS=f"unix:path={os.path.join(work, 'no-bus')}",
        )
        for name in ("PULSE_SINK", "PULSE_SOURCE", "PULSE_PROP"):
            os.environ.pop(name, None)

    def _start_pulseaudio(self):
        # The sink's own format is the program's, so that its samples reach the recording
        # untouched. No rewinds: with them the server holds the monitor's samples back by as
        # much as it might take back (up to 2 s on a null sink), and a recording then began
        # seconds late.
        sink = f"module-null-sink sink_name=listener format=float32le rate={self.rate} channels=1 norewinds=1"
        self._start(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no"]
            + ["--disable-shm=yes", "--log-target=stderr", f"--load={sink}"]
            + [f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
        )
        return None

    def _start_pipewire(self):
        """Starts the bus, pipewire, wireplumber and the protocol's pipewire; what went wrong, or
        None."""
        # pipewire and wireplumber with Debian's own configuration, our additions as drop-ins
        # read after it, and nothing from the environment that would send them elsewhere.
        for name in (
            "PIPEWIRE_CONFIG_DIR",
            "PIPEWIRE_CONFIG_PREFIX",
            "PIPEWIRE_CONFIG_NAME",
            "PIPEWIRE_REMOTE",
            "WIREPLUMBER_CONFIG_DIR",
            "WIREPLUMBER_DATA_DIR",
        ):
            os.environ.pop(name, None)
        runtime = os.path.dirname(self.socket)
        os.environ["PIPEWIRE_RUNTIME_DIR"] = runtime
        config = os.environ["XDG_CONFIG_HOME"]
        pw, wp = os.path.join(config, "pipewire"), os.path.join(config, "wireplumber")
        # The graph runs at the sink's rate, clocked by the sink itself, as an ALSA sink would
        # be by its card. PipeWire never rewinds, so there is nothing to turn off for the monitor.
        _write(
            os.path.join(pw, "pipewire.conf.d", "listener.conf"),
            PIPEWIRE_CONF.format(rate=self.rate),
        )
        # The PulseAudio protocol in a process of its own, as pipewire-pulse runs it: the same
        # program with the modules of Debian's pipewire-pulse.conf, our socket its only address.
        # pipewire-pulse itself is not needed: its package also enables itself as every user's
        # sound server from the next login on, in place of a desktop's PulseAudio.
        pulse_conf = os.path.join(pw, "listener-pulse.conf")
        _write(pulse_conf, PULSE_CONF.format(socket=self.socket))
        # No hardware to look for: no sound cards, cameras or Bluetooth.
        _write(
            os.path.join(wp, "main.lua.d", "51-listener.lua"),
            "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n",
        )
        _write(
            os.path.join(wp, "bluetooth.lua.d", "51-listener.lua"),
            "bluez_monitor.enabled = false\n",
        )

        # The session bus, on a socket of ours; it says its address once it listens. It knows no
        # services to start, so that nothing from the machine is started on it.
        address = f"unix:path={os.path.join(self.work, 'bus')}"
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        bus_conf = os.path.join(self.work, "bus.conf")
        _write(bus_conf, BUS_CONF.format(address=address))
        self._start(
            "dbus",
            [
                "dbus-daemon",
                f"--config-file={bus_conf}",
                "--nofork",
                "--nopidfile",
                "--nosyslog",
                "--print-address=1",
            ],
        )
        said = self.test.path("dbus.out")
        if not self._awaits(lambda: os.path.exists(said) and os.path.getsize(said) > 0):
            return f"the session bus did not come up within {START_LIMIT} s"
        self._start("pipewire", ["pipewire"])
        graph = os.path.join(runtime, "pipewire-0")
        if not self._awaits(lambda: os.path.exists(graph)):
            return f"pipewire did not come up within {START_LIMIT} s"
        self._start("wireplumber", ["wireplumber"])
        self._start("pipewire-pulse", ["pipewire", "-c", pulse_conf])
        return None


def start_sound(test, kind="pulseaudio", rate=48000):
    """Starts a server of `kind` with its null sink `listener` (32-bit floats, `rate` samples a
    second, one channel), exports the environment that makes every client reach it and no
    other, and puts its stop on test.stack. Returns the SoundServer once it answers with
    `listener` as its default sink; gives the case up, showing the server's logs, when it does
    not within START_LIMIT s."""
    if kind not in SOUND_TOOLS:
        raise ValueError(f"no sound server of kind {kind} ({', '.join(SOUND_TOOLS)})")
    server = SoundServer(test, kind, rate)
    test.stack.callback(server.stop)
    server._environment()
    problem = server._start_pulseaudio() if kind == "pulseaudio" else server._start_pipewire()
    if problem is None and server._awaits(server.has_listener):
        return server
    if problem is None:
        problem = f"the {kind} server did not come up with its sink within {START_LIMIT} s"
    _, out, err = server.pactl("info")
    test.say(f"pactl info:\n{out}{err}".rstrip())
    test.give_up(problem, *server.processes)
