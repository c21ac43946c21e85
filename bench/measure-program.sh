#!/usr/bin/env bash
# Whole-program figures of the running drum player (virtual kit with the demo sets, no input),
# each beside a minimal Qt 6 window program: start-up to a visible window, resident memory and
# CPU time while idle. Needs a display (DISPLAY) and a build in build/ (or $1).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${IDLE_SECONDS:-10}
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/btrx-drums-virtual" "$work/"
cp -r "$build/bin/sets" "$work/"

now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

measure() {  # name, title, command...
  local name=$1 title=$2; shift 2
  local start end pid
  start=$(now_ms)
  SDL_AUDIODRIVER=dummy "$@" >/dev/null 2>&1 &
  pid=$!
  # The started process's own window: another window of that title on the display must not count.
  if ! timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name "^$title\$" \
      >/dev/null; then
    kill "$pid" 2>/dev/null || true
    echo "$name: no visible window \"$title\" of process $pid within 30 s" >&2
    exit 1
  fi
  end=$(now_ms)
  sleep 2
  local c0 c1
  c0=$(cpu_ticks $pid)
  sleep "$seconds"
  c1=$(cpu_ticks $pid)
  local rss; rss=$(rss_kib $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$name start_ms=$((end - start)) rss_kib=$rss idle_cpu_percent=$(awk -v t=$((c1 - c0)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}')"
}

player=$(measure player "BTRX Drums" "$work/btrx-drums-virtual" --controller "Bench Kit")
minimal=$(measure minimal "Minimal Window" "$build/bench-bin/minimal_window")
echo "$player"
echo "$minimal"
get() { echo "$1" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p"; }
awk -v ps="$(get "$player" start_ms)" -v ms="$(get "$minimal" start_ms)" \
    -v pr="$(get "$player" rss_kib)" -v mr="$(get "$minimal" rss_kib)" \
    'BEGIN {printf "start-up ratio %.2f (target 1.3 at most); memory +%.1f MiB (target +20 MiB at most)\n", ps / ms, (pr - mr) / 1024}'
