#!/usr/bin/env bash
# A test display that cannot be started stops the script that asked for it, and nothing runs on
# the caller's own desktop. Each case makes the start fail in its own way, in a caller written as
# the suite's scripts are (strict mode, its user's DISPLAY inherited); the caller must end with a
# failure before its next line would drive the display.
#   test_display_test.sh TEST_DISPLAY_SCRIPT
set -uo pipefail
script=${1:?the test-display.sh to source}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An Xvfb that cannot start, first in PATH.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"

failures=0
# case NAME ENV...: runs the caller with those variables and checks that it stopped.
case_of() {
  local name=$1 out status=0
  shift
  out=$(env "$@" DISPLAY=:users-desktop bash -euo pipefail -c '
      source "$1"
      test_display_up
      echo "next step on DISPLAY=${DISPLAY:-}"' caller "$script" 2>&1) || status=$?
  if [ $status -eq 0 ] || [[ $out == *"next step on"* ]]; then
    echo "FAIL: $name: the caller went on (status $status): $out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: stopped with status $status"
  fi
}
case_of "no free display number" BTRX_DISPLAYS=1-0
case_of "the X server does not start" PATH="$work/bin:$PATH" BTRX_DISPLAYS=200-200
[ $failures -eq 0 ]
