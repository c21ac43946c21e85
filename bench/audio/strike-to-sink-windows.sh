#!/usr/bin/env bash
# Strike to sink under wine, three clients side by side in one session, on a private headless
# PipeWire with a null sink (wine's PulseAudio driver reaches it through pipewire-pulse):
#   native   btrx-drums-virtual.exe with its own WASAPI output
#   sdl      the same with SDL's WASAPI driver (SDL_AUDIODRIVER=wasapi)
#   ref      btrx-wasapi-reference.exe, the smallest event-driven WASAPI client
#   output   btrx-facility-on-key.exe: the audio facility alone (its native WASAPI output),
#            playing the click straight from the key's window message, without the player's loop
# Each strike is a real X key press on the client's window ("3": red on the virtual kit, a click
# of 240 frames at 0.8), timed until the click's onset at the sink (audio_key_to_sink). Every
# client is settled the same way before its strikes (one forced underflow), and the clients take
# turns, RUNS rounds of them (BTRX_BENCH_CLIENTS names others, in another order).
# Before its settling each client is probed: one key press whose click must be heard (a client
# that never hears one is reported and left out).
#
#   bash bench/audio/strike-to-sink-windows.sh [LINUX_BUILD] [WINDOWS_BUILD] [RUNS] [STRIKES]
#   (defaults: build build-windows 4 30; build both first, scripts/windows-build.sh for Windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
wbuild=$(cd "${2:-build-windows}" && pwd)
runs=${3:-4}
strikes=${4:-30}
tool=$build/bench-bin/audio_key_to_sink
reference=$wbuild/bench-bin/btrx-wasapi-reference.exe
facility=$wbuild/bench-bin/btrx-facility-on-key.exe
player=$wbuild/package/btrx-drums/btrx-drums-virtual.exe
for f in "$tool" "$reference" "$facility" "$player"; do
  [ -e "$f" ] || { echo "missing $f: build it first" >&2; exit 1; }
done
cd "$root"
source scripts/windows-wine.sh
wine=$btrx_wine

work=$(mktemp -d)
display_up="" client=""
cleanup() {
  [ -n "$client" ] && kill "$client" 2>/dev/null || true
  btrx_wine_server_stop
  bash "$root/tests/support/headless-pipewire.sh" stop "$work/pw" || true
  [ -n "$display_up" ] && bash "$root/scripts/test-display.sh" stop "$DISPLAY" || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/test-display.sh"
test_display_up
display_up=1

bash "$root/tests/support/headless-pipewire.sh" start "$work/pw"
export XDG_RUNTIME_DIR=$work/pw/runtime PULSE_SERVER=unix:$work/pw/runtime/pulse/native
btrx_wine_server_start

mkdir -p "$work/app/sets/Click"
cp "$player" "$work/app/"
"$tool" --click "$work/app/sets/Click/red.wav"

# run NAME: starts the client, strikes it, ends it; appends its figures to $work/NAME.
run() {
  local name=$1 title exe
  case $name in
    native) title="BTRX Drums"; exe=$work/app/btrx-drums-virtual.exe ;;
    sdl) title="BTRX Drums"; exe=$work/app/btrx-drums-virtual.exe ;;
    ref) title="WASAPI reference"; exe=$reference ;;
    output) title="Facility on key"; exe=$facility ;;
  esac
  local args=(--controller "Virtual Kit" --keys)
  [ "$name" = ref ] && args=()
  [ "$name" = output ] && args=("$work/app/sets/Click/red.wav")
  if [ "$name" = sdl ]; then
    SDL_AUDIODRIVER=wasapi "$wine" "$exe" "${args[@]}" >"$work/out" 2>&1 &
  else
    env -u SDL_AUDIODRIVER "$wine" "$exe" "${args[@]}" >"$work/out" 2>&1 &
  fi
  client=$!
  local w=""
  for _ in $(seq 600); do
    w=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -z "$w" ]; then
    echo "$name: no window; its output: $(cat "$work/out")"
    kill "$client" 2>/dev/null || true
    client=""
    return
  fi
  sleep 2  # the set is loaded, the output open
  # The window is focused (looked up again: wine may have replaced the first one), clicked (wine
  # takes its foreground window from its own input) and probed with one key press whose click
  # must be heard, until it is, the same way for every client.
  local tries=0
  while :; do
    tries=$((tries + 1))
    w=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n1 || true)
    if [ -n "$w" ]; then
      xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" 2>/dev/null || true
      xdotool mousemove --window "$w" 150 10 click 1 2>/dev/null || true
      sleep 0.3
      "$tool" --probe 3 && break
    fi
    if [ "$tries" -ge 10 ]; then
      echo "$name: no key reaches the window; its output: $(cat "$work/out")"
      echo "strikes 0 missed 0" >>"$work/$name"
      kill "$client" 2>/dev/null || true
      wait "$client" 2>/dev/null || true
      client=""
      return
    fi
    sleep 0.5
  done
  [ "$tries" -gt 1 ] && echo "$name: keys reached the window at try $tries"
  local line
  line=$("$tool" "$strikes" "$client" 3 || true)
  echo "$name: $line"
  echo "$line" >>"$work/$name"
  # Ended by a signal, not by Alt+F4: the window goes with the F4 and wine never sees the Alt
  # come up, so the next client's keys would all come with Alt (system keys, no strikes).
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  client=""
  case $line in "strikes 0"*) echo "its output: $(cat "$work/out")" ;; esac
}

for r in $(seq "$runs"); do
  echo "== round $r"
  for name in ${BTRX_BENCH_CLIENTS:-native sdl output ref}; do run "$name"; done
done

# Per client: the median of the rounds' medians, and the extremes over all strikes.
summary() {
  local med
  touch "$work/$1"
  med=$(awk '$1 == "strikes" && $2 > 0 { print $4 }' "$work/$1" | sort -g |
    awk '{ m[NR] = $1 } END { if (NR == 0) print "none"; else if (NR % 2) print m[(NR + 1) / 2];
                             else printf "%.2f\n", (m[NR / 2] + m[NR / 2 + 1]) / 2 }')
  awk -v med="$med" '$1 == "strikes" && $2 > 0 {
         if (min == "" || $6 < min) min = $6; if ($8 > max) max = $8
         s += $2; miss += $10; steps += $12 }
       END { printf "%s %.2f %.2f %d %d %d", med, min, max, s, miss, steps }' "$work/$1"
}
echo "== strike to sink (ms): median of the round medians, min, max over all strikes"
for name in native sdl output ref; do
  read -r med min max n miss steps <<<"$(summary "$name")"
  printf '%-7s median %6s  min %6s  max %6s  (%s strikes, %s missed, %s steps up)  rounds: %s\n' \
    "$name" "$med" "$min" "$max" "$n" "$miss" "$steps" \
    "$(awk '$1 == "strikes" && $2 > 0 { printf "%s ", $4 }' "$work/$name")"
done
ref=$(summary ref | cut -d' ' -f1)
for name in native sdl output; do
  a=$(summary "$name" | cut -d' ' -f1)
  [ "$a" = none ] || [ "$ref" = none ] && continue
  awk -v a="$a" -v c="$ref" -v n="$name" 'BEGIN { printf "%s - ref: %+.2f ms\n", n, a - c }'
done
# The same differences round by round (the clients of one round ran one after the other).
for name in native sdl output; do
  [ -s "$work/$name" ] || continue
  printf '%s - ref by round:' "$name"
  paste "$work/$name" "$work/ref" | awk -F '\t' '{ split($1, a, " "); split($2, c, " ")
      if (a[2] > 0 && c[2] > 0) printf " %+.2f", a[4] - c[4]; else printf " none" }'
  echo
done
