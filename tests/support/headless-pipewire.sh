#!/usr/bin/env bash
# A private, headless PipeWire for tests and benchmarks: its own D-Bus session, XDG_RUNTIME_DIR
# and configuration under FOLDER, the daemon, WirePlumber and pipewire-pulse, and (unless
# "nosink" is given) one null audio sink, "btrx-null-sink", whose monitor can be recorded.
#
#   headless-pipewire.sh start FOLDER [sink|nosink] [RATE]  starts and waits until it answers
#   headless-pipewire.sh stop FOLDER                        stops everything it started
#
# The graph and the null sink run at RATE (48000 unless given). Started again in the same FOLDER
# after a stop, it is found by its clients where it was before.
#
# Clients reach it with XDG_RUNTIME_DIR=FOLDER/runtime. FOLDER/pipewire.pid holds the daemon's
# process id (for tests that stop or kill it), FOLDER/pulse.pid and FOLDER/wireplumber.pid the
# others', FOLDER/log what the servers wrote.
#
# start waits for each sign (the daemon's socket and answer, pipewire-pulse's socket, WirePlumber
# among the daemon's clients, the null sink made the default) for up to BTRX_PIPEWIRE_WAIT
# seconds (default 60). Should one not come, or a server end, it stops what it started and ends
# with the sign that was missing and the servers' log.
# needs: pipewire, wireplumber, pipewire-pulse, pipewire-bin (pw-cli), dbus-daemon, dbus-bin.
set -euo pipefail
what=${1:?start or stop}
dir=${2:?folder}
mode=${3:-sink}
rate=${4:-48000}
sink=btrx-null-sink
wait_for=${BTRX_PIPEWIRE_WAIT:-60}
[[ $wait_for =~ ^[0-9]+$ ]] || { echo "BTRX_PIPEWIRE_WAIT is a number of seconds" >&2; exit 2; }

case $what in
start)
  mkdir -p "$dir/runtime" "$dir/config/pipewire/pipewire.conf.d" \
    "$dir/config/wireplumber/bluetooth.lua.d" "$dir/config/wireplumber/wireplumber.conf.d"
  chmod 700 "$dir/runtime"
  # No Bluetooth monitor: nothing here plays through Bluetooth, and the monitor asks logind for
  # the seat, which a container or chroot without systemd does not have (WirePlumber then ends
  # at its start). WirePlumber 0.4 reads the first file after the system's bluetooth.lua.d/50-*
  # and before it enables the monitor; 0.5 reads the second.
  echo 'bluez_monitor.enabled = false' \
    >"$dir/config/wireplumber/bluetooth.lua.d/80-btrx-no-bluetooth.lua"
  echo 'wireplumber.profiles = { main = { monitor.bluez = disabled } }' \
    >"$dir/config/wireplumber/wireplumber.conf.d/80-btrx-no-bluetooth.conf"
  if [ "$mode" = sink ]; then
    cat >"$dir/config/pipewire/pipewire.conf.d/null-sink.conf" <<CONF
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = $sink
      node.description = "Null sink"
      media.class = Audio/Sink
      audio.position = [ FL FR ]
      audio.rate = $rate
      monitor.channel-volumes = true
    }
  }
]
CONF
  fi
  cat >"$dir/config/pipewire/pipewire.conf.d/rate.conf" <<CONF
context.properties = { default.clock.rate = $rate default.clock.allowed-rates = [ $rate ] }
CONF
  export XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config
  unset PIPEWIRE_REMOTE PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
  # A session of its own, so that stop ends every process of it.
  # The bus daemon leaves the session's process group: its id is asked for, so that stop can
  # end it should the session not. WirePlumber and pipewire-pulse are clients of the daemon and
  # end when they find no daemon to connect to: they start once the daemon answers on its socket
  # (the session ends at once should the daemon end first).
  setsid dbus-run-session -- bash -c "dbus-send --session --dest=org.freedesktop.DBus \
      --print-reply /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
      string:org.freedesktop.DBus | awk '/uint32/ { print \$2 }' >'$dir/bus.pid';
    pipewire & daemon=\$!; echo \$daemon >'$dir/pipewire.pid';
    deadline=\$((SECONDS + $wait_for));
    until [ -S '$dir/runtime/pipewire-0' ] && pw-cli info 0 >/dev/null 2>&1; do
      kill -0 \$daemon 2>/dev/null || { echo 'the PipeWire daemon ended at its start'; exit 1; }
      [ \$SECONDS -lt \$deadline ] ||
        { echo 'the PipeWire daemon did not answer on its socket in $wait_for s'; exit 1; };
      sleep 0.02;
    done;
    wireplumber & echo \$! >'$dir/wireplumber.pid'; pipewire-pulse & echo \$! >'$dir/pulse.pid';
    wait" >"$dir/log" 2>&1 </dev/null &
  session=$!
  echo $session >"$dir/session.pid"
  # Up once the daemon, WirePlumber and pipewire-pulse answer (and, with a sink, WirePlumber has
  # made the null sink the default one). A session that ended is reported at once. The daemon's
  # own wait, inside the session, says why it did not answer; this one's bound for the socket is
  # longer, for a session stuck before it (its bus), and the later signs have their own bound
  # from the moment the socket is there.
  bound=$((2 * wait_for + 10))
  deadline=$((SECONDS + bound))
  missing="" cause="" socket_seen=0
  while :; do
    if ! kill -0 "$session" 2>/dev/null; then
      cause="its session ended${missing:+ while waiting for $missing}"
      break
    fi
    if [ ! -S "$dir/runtime/pipewire-0" ]; then
      missing="the daemon's socket"
    elif [ $socket_seen = 0 ]; then
      socket_seen=1 bound=$wait_for deadline=$((SECONDS + wait_for))
      continue
    elif [ ! -S "$dir/runtime/pulse/native" ]; then
      missing="pipewire-pulse's socket"
    elif ! pw-cli ls Client 2>/dev/null | grep -qi wireplumber; then
      missing="WirePlumber among the daemon's clients"
    elif [ "$mode" = sink ] &&
         ! wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q "node.name = \"$sink\""; then
      missing="$sink as the default sink"
    else
      exit 0
    fi
    [ $SECONDS -lt $deadline ] || { cause="no $missing in $bound s"; break; }
    sleep 0.1
  done
  echo "headless PipeWire did not come up: $cause; its log:" >&2
  sed -e 's/^/    /' "$dir/log" >&2
  bash "$0" stop "$dir"
  exit 1
  ;;
stop)
  [ -f "$dir/session.pid" ] || exit 0
  session=$(cat "$dir/session.pid")
  # A daemon stopped with SIGSTOP by a test must be let go on before it can end.
  kill -CONT -- "-$session" 2>/dev/null || true
  # The servers end first; the session then ends with its bus.
  for server in pulse wireplumber pipewire; do
    [ -f "$dir/$server.pid" ] && kill -TERM "$(cat "$dir/$server.pid")" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    kill -0 -- "-$session" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$session" 2>/dev/null || true
  if [ -s "$dir/bus.pid" ]; then kill -TERM "$(cat "$dir/bus.pid")" 2>/dev/null || true; fi
  rm -f "$dir/session.pid" "$dir/bus.pid"
  ;;
*)
  echo "usage: $0 start|stop FOLDER [sink|nosink] [RATE]" >&2
  exit 2
  ;;
esac
