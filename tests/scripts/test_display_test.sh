#!/usr/bin/env bash
# A test display that cannot be started stops the script that asked for it, says why, and leaves
# nothing running; nothing runs on the caller's own desktop. Each case makes the start fail in its
# own way (a stand-in for Xvfb or openbox first in PATH), in a caller written as the suite's
# scripts are (strict mode, its user's DISPLAY inherited); the caller must end with a failure
# before its next line would drive the display.
#   test_display_test.sh TEST_DISPLAY_SCRIPT
set -uo pipefail
script=${1:?the test-display.sh to source}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# stand_in NAME BODY: a program NAME, first in PATH in its own folder, that notes its process id
# and runs the shell BODY.
stand_in() {
  mkdir -p "$work/$1"
  printf '#!/bin/bash\necho $$ >>"%s"\n%s\n' "$work/pids" "$2" >"$work/$1/${1%%-*}"
  chmod +x "$work/$1/${1%%-*}"
  echo "$work/$1"
}
# Xvfb's stand-ins answer on the descriptor after -displayfd, as the server does.
answer='while [ "$1" != -displayfd ]; do shift; done; fd=$2'
xvfb_ends=$(stand_in Xvfb-ends 'exit 1')
xvfb_silent=$(stand_in Xvfb-silent 'exec sleep 600')
xvfb_no_socket=$(stand_in Xvfb-no-socket "$answer; echo 65000 >&\$fd; exec sleep 600")
xvfb_no_number=$(stand_in Xvfb-no-number "$answer; echo ready >&\$fd; exec sleep 600")
openbox_ends=$(stand_in openbox-ends 'exit 1')
openbox_silent=$(stand_in openbox-silent 'exec sleep 600')

failures=0
# case_of NAME CAUSE ENV...: runs the caller with those variables; it must stop, its report must
# name CAUSE, and no process it started may be left (each start leaves a file naming them).
case_of() {
  local name=$1 cause=$2 out status=0
  shift 2
  mkdir -p "$work/tmp"
  out=$(env "$@" TMPDIR="$work/tmp" DISPLAY=:users-desktop bash -euo pipefail -c '
      source "$1"
      test_display_up
      echo "next step on DISPLAY=${DISPLAY:-}"' caller "$script" 2>&1) || status=$?
  local left
  left=$(ls "$work/tmp")
  if [ $status -eq 0 ] || [[ $out == *"next step on"* ]]; then
    echo "FAIL: $name: the caller went on (status $status): $out" >&2
    failures=$((failures + 1))
  elif [[ $out != *"$cause"* ]]; then
    echo "FAIL: $name: the report does not say \"$cause\": $out" >&2
    failures=$((failures + 1))
  elif [ -n "$left" ]; then
    echo "FAIL: $name: left behind: $left" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: stopped with status $status, saying \"$cause\""
  fi
  rm -rf "$work/tmp"
}
# Where a sign never comes the wait is cut short: the cases are about what follows it. Where a
# real Xvfb must be up before the silent stand-in is waited for, the wait stays long enough for
# a busy machine's slow start not to be what is reported.
case_of "the X server ends at its start" "Xvfb ended before it named its display" \
  PATH="$xvfb_ends:$PATH"
case_of "the X server never answers" "Xvfb named no display in 2 s" \
  PATH="$xvfb_silent:$PATH" BTRX_DISPLAY_WAIT=2
case_of "the X server answers no number" "not a display number" \
  PATH="$xvfb_no_number:$PATH"
case_of "the X server has no socket" "Xvfb answered :65000 but has no socket" \
  PATH="$xvfb_no_socket:$PATH"
case_of "the window manager ends at its start" "openbox ended before it managed the screen" \
  PATH="$openbox_ends:$PATH"
case_of "the window manager never manages" "openbox did not manage the screen in 20 s" \
  PATH="$openbox_silent:$PATH" BTRX_DISPLAY_WAIT=20
# Still running: a stand-in, or a real Xvfb writing its log in this test's folder, that a failed
# start did not end (a process that ended but was not waited for has no state but Z).
left=""
for pid in $(cat "$work/pids") $(pgrep -x Xvfb); do
  state=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
  state=${state##*) }
  [ "${state:0:1}" != Z ] || continue
  if grep -qx "$pid" "$work/pids" || [[ $(readlink "/proc/$pid/fd/2") == "$work/"* ]]; then
    left+=" $pid"
  fi
done
if [ -n "$left" ]; then
  echo "FAIL: still running after the failed starts:$left" >&2
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
