#!/usr/bin/env bash
# The X display the GUI tests run on: a private Xvfb screen with the openbox window manager.
#
#   source scripts/test-display.sh; test_display_up [RANGE]
#                                                   starts one and exports DISPLAY in this shell
#   ctest --test-dir build -L gui                   ... then run GUI tests as often as you like
#   bash scripts/test-display.sh stop               ends the display named by DISPLAY
#
# `test_display_up` first drops the caller's DISPLAY, so that nothing runs on the desktop the
# caller came from, and fails (status 1) when no display could be started: under `set -e` the
# caller stops there. RANGE ("FIRST-LAST") is where it looks for a free display number.
#
# `start` prints the lines to evaluate (`export DISPLAY=:N`) on standard output and reports on
# standard error. It takes the first free display number from BTRX_DISPLAYS (a range "FIRST-LAST",
# default 90-130), or exactly the display BTRX_DISPLAY names (":N"). It returns only once the
# window manager is managing the screen. The servers keep running after this script ends; their
# process ids are kept in a small file in the temporary folder, which `stop` reads.
btrx_test_display_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
test_display_up() {
  unset DISPLAY
  local exports
  exports=$(BTRX_DISPLAYS=${1:-${BTRX_DISPLAYS:-90-130}} bash "$btrx_test_display_script" start) ||
    { echo "no test display: stopping here" >&2; return 1; }
  if [[ ! $exports =~ ^export\ DISPLAY=:[0-9]+$ ]]; then
    echo "no test display (start said \"$exports\"): stopping here" >&2
    return 1
  fi
  eval "$exports"
}
# Sourced, it only gives test_display_up.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

set -euo pipefail

tmp=${TMPDIR:-/tmp}
state() { echo "$tmp/btrx-test-display-${1#:}.pids"; }
taken() { [ -e "/tmp/.X11-unix/X${1#:}" ] || [ -e "/tmp/.X${1#:}-lock" ]; }

start() {
  local display=""
  if [ -n "${BTRX_DISPLAY:-}" ]; then
    display=$BTRX_DISPLAY
    if taken "$display"; then echo "display $display is in use" >&2; exit 1; fi
  else
    local range=${BTRX_DISPLAYS:-90-130} n
    for n in $(seq "${range%-*}" "${range#*-}"); do
      if ! taken ":$n"; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display number in $range" >&2; exit 1; }
  fi

  # Detached from this shell: the display outlives the script that started it.
  setsid Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
  local xvfb=$!
  local ready=""
  for _ in $(seq 100); do
    if DISPLAY=$display xdpyinfo >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    kill "$xvfb" 2>/dev/null || true
    echo "Xvfb did not start on $display" >&2
    exit 1
  fi

  DISPLAY=$display setsid openbox >/dev/null 2>&1 </dev/null &
  local wm=$!
  echo "$xvfb $wm" >"$(state "$display")"
  # The window manager announces itself on the root window once it manages the screen.
  ready=""
  for _ in $(seq 100); do
    if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      ready=1
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    stop "$display"
    echo "openbox did not start on $display" >&2
    exit 1
  fi
  echo "test display $display ready (Xvfb $xvfb, openbox $wm)" >&2
  echo "export DISPLAY=$display"
}

stop() {
  local display=${1:-${DISPLAY:-}}
  [ -n "$display" ] || { echo "which display? give :N or set DISPLAY" >&2; exit 1; }
  local file
  file=$(state "$display")
  [ -f "$file" ] || { echo "no test display was started on $display" >&2; exit 1; }
  local pid
  for pid in $(cat "$file"); do kill "$pid" 2>/dev/null || true; done
  # Xvfb removes its lock and socket as it ends.
  for _ in $(seq 100); do taken "$display" || break; sleep 0.05; done
  rm -f "$file"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start | stop [:N]" >&2; exit 2 ;;
esac
