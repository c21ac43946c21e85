#!/usr/bin/env bash
# Runs that start their test displays at the same moment each get a display of their own, and
# stopping one leaves the others as they were: their server answers and their window manager
# still manages the screen.
#   test_displays_side_by_side_test.sh TEST_DISPLAY_SCRIPT
set -uo pipefail
script=${1:?the test-display.sh to start}
work=$(mktemp -d)
export TMPDIR=$work
unset DISPLAY
runs=(first second third)
displays=()
leave() {
  local display
  for display in "${displays[@]}"; do bash "$script" stop "$display" 2>/dev/null; done
  rm -rf "$work"
}
trap leave EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

pids=()
for run in "${runs[@]}"; do
  bash "$script" start >"$work/$run.out" 2>"$work/$run.err" &
  pids+=($!)
done
for i in "${!runs[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  exports=$(cat "$work/${runs[$i]}.out")
  display=""
  [[ ! $exports =~ ^export\ DISPLAY=(:[0-9]+)$ ]] || display=${BASH_REMATCH[1]}
  [ -z "$display" ] || displays+=("$display")
  [ $status -eq 0 ] || fail "the ${runs[$i]} start failed ($status): $(cat "$work/${runs[$i]}.err")"
  [ -n "$display" ] || fail "the ${runs[$i]} start printed \"$exports\""
done
echo "started together: ${displays[*]}"
[ "$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)" -eq ${#runs[@]} ] ||
  fail "two runs were given one display: ${displays[*]}"

managed() { DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
bash "$script" stop "${displays[0]}" || fail "stop ${displays[0]} failed"
! DISPLAY=${displays[0]} xdpyinfo >/dev/null 2>&1 || fail "${displays[0]} still answers after its stop"
for display in "${displays[@]:1}"; do
  managed "$display" || fail "$display lost its server or window manager when ${displays[0]} stopped"
done
echo "after stopping ${displays[0]}, ${displays[*]:1} run on"
# A display that was already stopped is not stopped again (nor anything else in its name).
! bash "$script" stop "${displays[0]}" 2>/dev/null || fail "a second stop of ${displays[0]} passed"
for display in "${displays[@]:1}"; do
  managed "$display" || fail "$display went with the second stop of ${displays[0]}"
done
