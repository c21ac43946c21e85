#!/usr/bin/env bash
# Strike to sink and glitches, ours beside a reference client, on a private headless PipeWire
# with a null sink that this script starts and stops; then what choosing the output costs when
# no server runs and when the daemon is stuck.
#
#   bash bench/audio/strike-to-sink.sh [BUILD_DIR] [QUANTUM]...   (default: build 128)
#
# With SDL_AUDIODRIVER set (pulseaudio: through pipewire-pulse; alsa: through PipeWire's ALSA
# plugin), "ours" is the SDL fallback with that driver instead of the native output; with
# BTRX_BENCH_LAUNCHER=pw-jack it is the JACK output, through PipeWire's JACK library.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
shift || true
quanta=("$@")
[ ${#quanta[@]} -gt 0 ] || quanta=(128)
tool=$build/bench-bin/audio_strike_to_sink
[ -x "$tool" ] || { echo "build $tool first (-DBTRX_BENCH=ON)" >&2; exit 1; }
starter=$root/tests/support/headless-pipewire.sh

work=$(mktemp -d)
empty=$(mktemp -d)
cleanup() {
  bash "$starter" stop "$work" || true
  rm -rf "$work" "$empty"
}
trap cleanup EXIT
bash "$starter" start "$work"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER JACK_DEFAULT_SERVER

for q in "${quanta[@]}"; do
  echo "== quantum $q"
  # shellcheck disable=SC2086
  XDG_RUNTIME_DIR=$work/runtime ${BTRX_BENCH_LAUNCHER:-} "$tool" "$q"
done

unset SDL_AUDIODRIVER
echo "== choosing the output"
printf '%-28s' "no server at all:"
XDG_RUNTIME_DIR=$empty "$tool" --choose
printf '%-28s' "PipeWire with a sink:"
XDG_RUNTIME_DIR=$work/runtime "$tool" --choose
printf '%-28s' "JACK (pw-jack):"
XDG_RUNTIME_DIR=$work/runtime pw-jack "$tool" --choose
# The daemon stops answering; its PulseAudio server goes, so that SDL's fallback fails at once.
kill -KILL "$(cat "$work/pulse.pid")"
kill -STOP "$(cat "$work/pipewire.pid")"
printf '%-28s' "stuck daemon:"
XDG_RUNTIME_DIR=$work/runtime "$tool" --choose
printf '%-28s' "stuck daemon under pw-jack:"
XDG_RUNTIME_DIR=$work/runtime pw-jack "$tool" --choose
