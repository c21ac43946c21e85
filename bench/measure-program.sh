#!/usr/bin/env bash
# Whole-program figures of the running drum player (virtual kit with the demo sets, no input),
# each beside a minimal Qt 6 window program: start-up to a visible window, resident memory and
# CPU time while idle, the idle time also thread by thread. Needs a display (DISPLAY) and a
# build in build/ (or $1).
#
#   bash bench/measure-program.sh [BUILD_DIR] [OUTPUT]...
#
# OUTPUT is how the player plays, one measurement each (default: sdl-dummy pipewire):
#   sdl-dummy  SDL's dummy driver (SDL_AUDIODRIVER=dummy): a period's worth of sound is taken
#              every period and goes nowhere
#   pipewire   the native PipeWire output, on a private headless PipeWire with a null sink
#              (tests/support/headless-pipewire.sh) whose graph runs at the quantum the player
#              asks, 128 frames at 48 kHz; then, for comparison, PipeWire's own player pw-cat
#              playing silence on the same graph at the same quantum (needs sox for the file)
# The start-up ratio and the memory line compare the player's figures with the minimal window's
# (with SDL's dummy output where it was measured). IDLE_SECONDS (default 10) is how long idle
# time is counted, after 2 s of settling.
#
# Per thread: its name (/proc/PID/task/TID/comm), its CPU time over the idle span from
# /proc/PID/task/TID/stat (user + system, in clock ticks) and from schedstat (nanoseconds on the
# CPU, where the kernel keeps it), each as a percentage of one core. A thread that ends within
# the span is not counted; one that starts within it counts from zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
shift || true
outputs=("$@")
[ ${#outputs[@]} -gt 0 ] || outputs=(sdl-dummy pipewire)
seconds=${IDLE_SECONDS:-10}
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
pipewire_dir=""
cleanup() {
  if [ -n "$pipewire_dir" ]; then bash "$root/tests/support/headless-pipewire.sh" stop "$pipewire_dir" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/bin/btrx-drums-virtual" "$work/"
cp -r "$build/bin/sets" "$work/"

now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

# One line per thread of process $1: "tid ticks run_ns name". The name, in parentheses in stat,
# may hold spaces; the fields are counted after it.
threads() {
  local task tid ticks ns name
  for task in /proc/"$1"/task/*; do
    tid=${task##*/}
    ticks=$(sed 's/.*) //' "$task/stat" 2>/dev/null | awk '{print $12 + $13}') || continue
    [ -n "$ticks" ] || continue
    ns=$(awk '{print $1}' "$task/schedstat" 2>/dev/null || echo 0)
    name=$(cat "$task/comm" 2>/dev/null || echo '?')
    echo "$tid $ticks ${ns:-0} $name"
  done
}

# The table of the threads' idle time, from the snapshots before ($1) and after ($2).
thread_table() {
  awk -v hz="$hz" -v s="$seconds" '
    FNR == NR { t0[$1] = $2; n0[$1] = $3; next }
    {
      name = $4; for (i = 5; i <= NF; ++i) name = name " " $i
      ticks = $2 - ($1 in t0 ? t0[$1] : 0); ns = $3 - ($1 in n0 ? n0[$1] : 0)
      printf "  %-8s %-18s %8.2f %% %8.2f %%\n", $1, name, 100 * ticks / hz / s, ns / 1e7 / s
      tt += ticks; tn += ns
    }
    END { printf "  %-8s %-18s %8.2f %% %8.2f %%\n", "", "all threads", 100 * tt / hz / s, tn / 1e7 / s }
  ' "$1" "$2"
}

measure() {  # name, title, command... (the environment comes from the caller)
  local name=$1 title=$2; shift 2
  local start end pid
  start=$(now_ms)
  "$@" >/dev/null 2>&1 &
  pid=$!
  # The started process's own window: another window of that title on the display must not count.
  # A process without a window (title "") is measured from its start.
  if [ -n "$title" ] && ! timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" \
      --name "^$title\$" >/dev/null; then
    kill "$pid" 2>/dev/null || true
    echo "$name: no visible window \"$title\" of process $pid within 30 s" >&2
    exit 1
  fi
  end=$(now_ms)
  sleep 2
  # The output measured must be the one asked: a PipeWire client of this process.
  if [ "${expect_pipewire:-0}" = 1 ] && { pw-dump >"$work/graph" 2>/dev/null || true; } &&
     ! grep -q "\"application.process.id\": $pid\b" "$work/graph"; then
    kill "$pid" 2>/dev/null || true
    echo "$name: process $pid is no client of the headless PipeWire" >&2
    exit 1
  fi
  local c0 c1
  threads $pid >"$work/threads0"
  c0=$(cpu_ticks $pid)
  sleep "$seconds"
  c1=$(cpu_ticks $pid)
  threads $pid >"$work/threads1"
  local rss; rss=$(rss_kib $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$name start_ms=$((end - start)) rss_kib=$rss idle_cpu_percent=$(awk -v t=$((c1 - c0)) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}')"
  printf '  %-8s %-18s %10s %10s\n' tid thread stat schedstat
  thread_table "$work/threads0" "$work/threads1"
}

# The player with one of the outputs, in the environment that output needs (a subshell's).
player() {
  case $1 in
    sdl-dummy)
      export SDL_AUDIODRIVER=dummy
      ;;
    pipewire)
      unset SDL_AUDIODRIVER PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER JACK_DEFAULT_SERVER
      export XDG_RUNTIME_DIR=$pipewire_dir/runtime
      expect_pipewire=1
      ;;
    *)
      echo "unknown output $1 (sdl-dummy or pipewire)" >&2
      exit 2
      ;;
  esac
  measure "player($1)" "BTRX Drums" "$work/btrx-drums-virtual" --controller "Bench Kit"
}

for output in "${outputs[@]}"; do
  if [ "$output" = pipewire ] && [ -z "$pipewire_dir" ]; then
    pipewire_dir=$work/pipewire
    bash "$root/tests/support/headless-pipewire.sh" start "$pipewire_dir" >&2
  fi
done
results=()
for output in "${outputs[@]}"; do
  result=$(player "$output")
  echo "$result"
  results+=("$result")
done
# Beside the PipeWire output, the floor of any client on that graph: PipeWire's own player
# (pw-cat) playing silence at the same quantum, measured the same way.
if [ -n "$pipewire_dir" ]; then
  sox -n -r 48000 -c 2 -b 16 "$work/silence.wav" trim 0 $((seconds + 10))
  (
    export XDG_RUNTIME_DIR=$pipewire_dir/runtime expect_pipewire=1
    measure "pw-cat(silence, quantum 128)" "" pw-cat --playback --latency 128 "$work/silence.wav"
  )
fi
minimal=$(SDL_AUDIODRIVER=dummy measure minimal "Minimal Window" "$build/bench-bin/minimal_window")
echo "$minimal"
# Start-up and memory beside the minimal window: SDL's dummy output where it was measured (the
# PipeWire output's libraries add some 10 MiB of their own), else the first output.
first=$(echo "${results[0]}" | head -1)
for result in "${results[@]}"; do
  case $result in "player(sdl-dummy)"*) first=$(echo "$result" | head -1) ;; esac
done
minimal=$(echo "$minimal" | head -1)
get() { echo "$1" | sed -n "s/.*$2=\([0-9.]*\).*/\1/p"; }
awk -v ps="$(get "$first" start_ms)" -v ms="$(get "$minimal" start_ms)" \
    -v pr="$(get "$first" rss_kib)" -v mr="$(get "$minimal" rss_kib)" \
    'BEGIN {printf "start-up ratio %.2f (target 1.3 at most); memory +%.1f MiB (target +20 MiB at most)\n", ps / ms, (pr - mr) / 1024}'
