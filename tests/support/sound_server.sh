# Sourced by the scripts that play the real program to a sound server of their own (tests/pulse,
# bench/run.sh): a private server with one null sink, `listener`, whose monitor can be recorded,
# and nothing else; every path it or a client could use is in the caller's work folder. The
# sourcing script sets `me` (its name, for messages).
#
# Two kinds of server can be had, both spoken to through the PulseAudio protocol, by SDL's
# pulseaudio driver, parec and pactl alike:
#   pulseaudio  a PulseAudio daemon, the null sink one of its modules
#   pipewire    PipeWire as Debian runs it on a desktop: pipewire, wireplumber as its session
#               manager and a second pipewire with the protocol's module, as pipewire-pulse
#               is, with a session bus of their own (wireplumber ends at once without one);
#               the null sink a support.null-audio-sink node in the graph
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=tests/support/scaffold.sh
source "$(dirname "${BASH_SOURCE[0]}")/scaffold.sh"

# The tools a server of kind $1 needs, clients included: for `need`.
sound_server_tools() {
  case $1 in
    pulseaudio) echo pulseaudio pactl parec ;;
    pipewire) echo pipewire wireplumber dbus-daemon pactl parec ;;
    *) return 1 ;;
  esac
}

sound_server_pids=()  # as started, stopped in the reverse order
sound_server_logs=()  # NAME.out and NAME.err in the work folder, for show_logs
sound_work=

# Starts a server of kind $2 (pulseaudio by default) with its null sink `listener` (32-bit
# floats, $3 samples a second, 48000 by default, one channel) in work folder $1, and exports
# the environment that makes every client of ours reach that server and no other, and adds
# stop_sound_server to the way out (scaffold.sh). Returns once the server answers with
# `listener` as its default sink; returns 1, what it said in its logs, when it does not within
# 10 s.
start_sound_server() {
  local work=$1 kind=${2:-pulseaudio} rate=${3:-48000}
  sound_work=$work
  sound_server_pids=()
  sound_server_logs=()
  stop_on_exit stop_sound_server
  # No other server can be reached, nor one started on our behalf: no autospawn, and the only
  # server named is ours. PulseAudio gets no session bus (which would offer to start one);
  # PipeWire gets one of its own.
  local socket=$work/pulse/native
  mkdir -p "$work/pulse" "$work/home/.config"
  chmod 700 "$work/pulse"
  printf 'autospawn = no\ndefault-server = unix:%s\n' "$socket" >"$work/client.conf"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/pulse
  export XDG_STATE_HOME=$work/home/.local/state XDG_DATA_HOME=$work/home/.local/share
  export PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse/state
  export PULSE_CLIENTCONFIG=$work/client.conf PULSE_SERVER=unix:$socket PULSE_COOKIE=$work/cookie
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
  unset PULSE_SINK PULSE_SOURCE PULSE_PROP
  case $kind in
    pulseaudio) start_pulseaudio "$work" "$socket" "$rate" ;;
    pipewire) start_pipewire "$work" "$socket" "$rate" ;;
    *)
      echo "$me: no sound server of kind $kind (pulseaudio, pipewire)"
      return 1
      ;;
  esac || return 1
  sound_server_awaits has_listener && return 0
  echo "$me: the sound server did not come up with its sink within 10 s"
  pactl info 2>&1
  show_logs "${sound_server_logs[@]}"
  return 1
}

# Whether the server answers with `listener` as its default sink.
has_listener() {
  pactl info 2>/dev/null | grep -qx 'Default Sink: listener'
}

# Whether every process of the server still runs.
sound_server_alive() {
  local p
  for p in "${sound_server_pids[@]}"; do alive "$p" || return 1; done
}

# Runs the command given every 0.1 s until it succeeds, for at most 10 s or until a process of
# the server has ended; returns 0 once it has succeeded.
sound_server_awaits() {
  wait_until 10 "${sound_server_pids[*]}" "$@"
}

# Ends the server's processes, the last started first, and waits for each. A stopped process
# (SIGSTOP) takes no SIGTERM until it is continued, so every one is continued first.
stop_sound_server() {
  local i
  for ((i = 0; i < ${#sound_server_pids[@]}; i++)); do
    kill -CONT "${sound_server_pids[i]}" 2>/dev/null
  done
  for ((i = ${#sound_server_pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${sound_server_pids[i]}" 2>/dev/null
    wait "${sound_server_pids[i]}" 2>/dev/null
  done
  sound_server_pids=()
}

# Runs a server process with no display (a server must not become an X client of ours), its
# output in NAME.out and NAME.err: start_sound_process NAME COMMAND...
start_sound_process() {
  local name=$1
  shift
  env -u DISPLAY "$@" >"$sound_work/$name.out" 2>"$sound_work/$name.err" &
  sound_server_pids+=($!)
  sound_server_logs+=("$name")
}

start_pulseaudio() {
  local work=$1 socket=$2 rate=$3
  # The sink's own format is the program's, so that its samples reach the recording untouched.
  # No rewinds: with them the server holds the monitor's samples back by as much as it might
  # take back (up to 2 s on a null sink), and a recording then began seconds late.
  start_sound_process pulseaudio pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --use-pid-file=no --disable-shm=yes --log-target=stderr \
    --load="module-null-sink sink_name=listener format=float32le rate=$rate channels=1 norewinds=1" \
    --load="module-native-protocol-unix socket=$socket auth-anonymous=1"
}

start_pipewire() {
  local work=$1 socket=$2 rate=$3
  # pipewire and wireplumber with Debian's own configuration, our additions as drop-ins read
  # after it, and nothing from the environment that would send them elsewhere.
  unset PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_PREFIX PIPEWIRE_CONFIG_NAME PIPEWIRE_REMOTE
  unset WIREPLUMBER_CONFIG_DIR WIREPLUMBER_DATA_DIR
  export PIPEWIRE_RUNTIME_DIR=$work/pulse
  local pw=$XDG_CONFIG_HOME/pipewire wp=$XDG_CONFIG_HOME/wireplumber
  mkdir -p "$pw/pipewire.conf.d" "$wp/main.lua.d" "$wp/bluetooth.lua.d"
  # The graph runs at the sink's rate, clocked by the sink itself, as an ALSA sink would be
  # by its card. PipeWire never rewinds, so there is nothing to turn off for the monitor.
  cat >"$pw/pipewire.conf.d/listener.conf" <<EOF
context.properties = {
  default.clock.rate = $rate
  default.clock.allowed-rates = [ $rate ]
}
context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = listener
      node.description = listener
      media.class      = Audio/Sink
      audio.format     = F32
      audio.rate       = $rate
      audio.channels   = 1
      audio.position   = [ MONO ]
      object.linger    = true
    }
  }
]
EOF
  # The PulseAudio protocol in a process of its own, as pipewire-pulse runs it: the same
  # program with the modules of Debian's pipewire-pulse.conf, our socket its only address.
  # pipewire-pulse itself is not needed: its package also enables itself as every user's
  # sound server from the next login on, in place of a desktop's PulseAudio.
  cat >"$pw/listener-pulse.conf" <<EOF
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-protocol-pulse }
]
pulse.properties = {
  server.address = [ "unix:$socket" ]
  vm.overrides = { pulse.min.quantum = 1024/48000 }
}
EOF
  # No hardware to look for: no sound cards, cameras or Bluetooth.
  printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' \
    'libcamera_monitor.enabled = false' >"$wp/main.lua.d/51-listener.lua"
  echo 'bluez_monitor.enabled = false' >"$wp/bluetooth.lua.d/51-listener.lua"

  # The session bus, on a socket of ours; it says its address once it listens. It knows no
  # services to start, so that nothing from the machine is started on it.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$DBUS_SESSION_BUS_ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  start_sound_process dbus dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile \
    --nosyslog --print-address=1
  sound_server_awaits test -s "$work/dbus.out" || {
    echo "$me: the session bus did not come up within 10 s"
    show_logs dbus
    return 1
  }
  start_sound_process pipewire pipewire
  sound_server_awaits test -S "$work/pulse/pipewire-0" || {
    echo "$me: pipewire did not come up within 10 s"
    show_logs "${sound_server_logs[@]}"
    return 1
  }
  start_sound_process wireplumber wireplumber
  start_sound_process pipewire-pulse pipewire -c "$pw/listener-pulse.conf"
}

# The streams playing on our server, one line each (nothing but the program plays there); sets
# stream_count and stream_list, or stream_count to "?" when the server does not answer.
read_streams() {
  if stream_list=$(pactl list short sink-inputs 2>"$sound_work/pactl.err"); then
    stream_count=$(grep -c . <<<"$stream_list")
  else
    stream_count="?"
    stream_list=$(cat "$sound_work/pactl.err")
  fi
}
