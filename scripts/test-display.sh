#!/usr/bin/env bash
# The X display the GUI tests run on: a private Xvfb screen with the openbox window manager.
#
#   source scripts/test-display.sh; test_display_up   starts one and exports DISPLAY in this shell
#   ctest --test-dir build -L gui                     ... then run GUI tests as often as you like
#   bash scripts/test-display.sh stop [:N]            ends the display named (default: DISPLAY)
#
# `test_display_up` first drops the caller's DISPLAY, so that nothing runs on the desktop the
# caller came from, and fails (status 1) when no display could be started: under `set -e` the
# caller stops there.
#
# `start` prints the line to evaluate (`export DISPLAY=:N`) on standard output and reports on
# standard error. The X server picks a free display number itself and tells it (-displayfd), so
# runs started at the same time each get a display of their own. (Xvfb takes a number as in use
# when this network namespace has its display's abstract socket: a display of another namespace
# whose socket file is shared here, as in a container given the host's /tmp/.X11-unix, is not
# seen, and its socket file would be replaced. Run the suite there without that folder shared.)
# `start` returns once the server has answered and has its socket, and the window manager has
# announced itself on the root window; it waits for each of these for up to BTRX_DISPLAY_WAIT
# seconds (default 60) and, should one not come, ends with what was missing and the server's or
# the window manager's own words.
# The servers keep running after this script ends; a small file in the temporary folder names
# their processes, and `stop` ends exactly those.
btrx_test_display_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
test_display_up() {
  unset DISPLAY
  local exports
  exports=$(bash "$btrx_test_display_script" start) ||
    { echo "no test display: stopping here" >&2; return 1; }
  if [[ ! $exports =~ ^export\ DISPLAY=:[0-9]+$ ]]; then
    echo "no test display (start said \"$exports\"): stopping here" >&2
    return 1
  fi
  export DISPLAY=${exports#export DISPLAY=}
}
# Sourced, it only gives test_display_up.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

set -euo pipefail

tmp=${TMPDIR:-/tmp}
wait_for=${BTRX_DISPLAY_WAIT:-60}
[[ $wait_for =~ ^[0-9]+$ ]] || { echo "BTRX_DISPLAY_WAIT is a number of seconds" >&2; exit 2; }
state() { echo "$tmp/btrx-test-display-${1#:}"; }
# A process's status line from its state on (the fields after its name); fails once it is gone.
status_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  echo "${stat##*) }"
}
# A process's start time (in clock ticks since boot): a process id and its start time name one
# process, also after the id was given again to another.
started_at() {
  local status
  status=$(status_of "$1") || return 1
  # shellcheck disable=SC2086
  set -- $status
  echo "${20}"
}
# Whether a process runs (one that ended but was not yet waited for by its parent does not).
alive() {
  local status
  status=$(status_of "$1") || return 1
  [ "${status:0:1}" != Z ]
}
# The last lines a server wrote, indented, for a report.
words_of() { sed -e 's/^/    /' "$1" | tail -n 20; }

start() {
  local logs
  logs=$(mktemp -d "$tmp/btrx-test-display.XXXXXX")
  mkfifo "$logs/answer"
  # Opened for reading and writing, so that neither end waits for the other to be opened.
  exec 9<>"$logs/answer"
  # Detached from this shell: the display outlives the script that started it.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$logs/answer" 9<&- >/dev/null 2>"$logs/xvfb.log" </dev/null &
  local xvfb=$!
  local deadline=$((SECONDS + wait_for)) number=""
  give_up() {
    kill "$xvfb" 2>/dev/null || true
    echo "$1; Xvfb said:" >&2
    words_of "$logs/xvfb.log" >&2
    rm -rf "$logs"
    exit 1
  }
  # The server writes its display number once it is ready for clients.
  until read -r -t 1 -u 9 number; do
    alive "$xvfb" || give_up "Xvfb ended before it named its display"
    [ $SECONDS -lt $deadline ] || give_up "Xvfb named no display in $wait_for s"
  done
  exec 9<&-
  rm -f "$logs/answer"
  [[ $number =~ ^[0-9]+$ ]] || give_up "Xvfb answered \"$number\", not a display number"
  local display=:$number
  [ -S "/tmp/.X11-unix/X$number" ] || give_up "Xvfb answered $display but has no socket for it"

  DISPLAY=$display setsid openbox >/dev/null 2>"$logs/openbox.log" </dev/null &
  local wm=$!
  {
    echo "xvfb $xvfb $(started_at "$xvfb")"
    echo "openbox $wm $(started_at "$wm")"
    echo "logs $logs"
  } >"$(state "$display")"
  give_up() {
    local words
    words=$(words_of "$logs/openbox.log")
    stop "$display"
    echo "$1 on $display; openbox said:" >&2
    echo "$words" >&2
    exit 1
  }
  deadline=$((SECONDS + wait_for))
  # The window manager announces itself on the root window once it manages the screen.
  until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    alive "$wm" || give_up "openbox ended before it managed the screen"
    [ $SECONDS -lt $deadline ] || give_up "openbox did not manage the screen in $wait_for s"
    sleep 0.1
  done
  echo "test display $display ready (Xvfb $xvfb, openbox $wm)" >&2
  echo "export DISPLAY=$display"
}

stop() {
  local display=${1:-${DISPLAY:-}}
  [ -n "$display" ] || { echo "which display? give :N or set DISPLAY" >&2; exit 1; }
  local file
  file=$(state "$display")
  [ -f "$file" ] || { echo "no test display was started on $display" >&2; exit 1; }
  local what pid since xvfb="" logs=""
  while read -r what pid since; do
    case $what in
      logs) logs=$pid ;;
      *)
        # Only the process that was started: an id that names another one by now is left alone.
        if [ -n "$since" ] && [ "$(started_at "$pid" || true)" = "$since" ]; then
          kill "$pid" 2>/dev/null || true
          [ "$what" = xvfb ] && xvfb=$pid
        fi
        ;;
    esac
  done <"$file"
  # Gone once it has removed its socket and ended.
  if [ -n "$xvfb" ]; then
    local deadline=$((SECONDS + wait_for))
    while alive "$xvfb"; do
      if [ $SECONDS -ge $deadline ]; then
        echo "Xvfb ($xvfb) did not end in $wait_for s: killed" >&2
        kill -KILL "$xvfb" 2>/dev/null || true
        break
      fi
      sleep 0.1
    done
  fi
  rm -f "$file"
  [ -z "$logs" ] || rm -rf "$logs"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start | stop [:N]" >&2; exit 2 ;;
esac
