#!/usr/bin/env bash
# Builds everything and runs the whole test suite; GUI tests run on a private X display with a
# window manager (scripts/test-display.sh). Then fuzzing and the sanitizer runs
# (scripts/hardening.sh). The GUI tests, which run one at a time and mostly wait for windows, run
# while the fuzz targets compute. Ends with a table of the steps and their times.
#
# Arguments go to ctest for the normal suite (e.g. -R Player). Environment:
#   BTRX_SKIP_HARDENING=1  leave out fuzzing and the sanitizer builds (while iterating)
#   CI=true                warnings are errors
# Builds go through ccache when it is installed (the cache lives outside the source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

werror=OFF
[ "${CI:-}" = true ] && werror=ON
hardening=1
[ "${BTRX_SKIP_HARDENING:-0}" = 1 ] && hardening=0
if command -v ccache >/dev/null; then
  # Read by CMake when it first configures a build folder (the hardening builds too).
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

# Steps and their times, for the table at the end: "name|seconds|result".
rows=()
failed=()
started=$(date +%s.%N)
elapsed() { awk -v now="$(date +%s.%N)" -v begin="$1" 'BEGIN { printf "%.1f", now - begin }'; }

# Runs a step in the foreground and records it.
step() {
  local name=$1 begin status=0
  shift
  printf '\n== %s\n' "$name"
  begin=$(date +%s.%N)
  "$@" || status=$?
  rows+=("$name|$(elapsed "$begin")|$([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")")
  [ $status -eq 0 ] || failed+=("$name")
  return $status
}

# A step started in the background (output to a log, shown when it ends), and its end.
declare -A bg_pid bg_begin bg_log
step_beside() {
  local name=$1
  shift
  bg_log[$name]=$(mktemp)
  bg_begin[$name]=$(date +%s.%N)
  printf '\n== %s (beside the next steps)\n' "$name"
  "$@" >"${bg_log[$name]}" 2>&1 &
  bg_pid[$name]=$!
}
step_end() {
  local name=$1 status=0
  wait "${bg_pid[$name]}" || status=$?
  rows+=("$name (beside)|$(elapsed "${bg_begin[$name]}")|$([ $status -eq 0 ] && echo passed || echo "FAILED ($status)")")
  [ $status -eq 0 ] || failed+=("$name")
  unset "bg_pid[$name]"
  printf '\n== %s: output\n' "$name"
  cat "${bg_log[$name]}"
  rm -f "${bg_log[$name]}"
}

table() {
  printf '\n== steps and times (wall clock; "beside" ran at the same time as the steps after it)\n'
  printf '%-44s %9s  %s\n' step seconds result
  local row name secs result
  for row in "${rows[@]}"; do
    IFS='|' read -r name secs result <<<"$row"
    printf '%-44s %9.1f  %s\n' "$name" "$secs" "$result"
  done
  printf '%-44s %9.1f\n' "whole run" "$(elapsed "$started")"
}

display_started=0
finish() {
  local status=$?
  for name in "${!bg_pid[@]}"; do kill "${bg_pid[$name]}" 2>/dev/null || true; done
  [ $display_started = 1 ] && bash scripts/test-display.sh stop "$DISPLAY" || true
  table
  if [ ${#failed[@]} -gt 0 ]; then
    printf '\n== failed: %s\n' "${failed[*]}" >&2
    [ $status -ne 0 ] || status=1
  fi
  exit $status
}
trap finish EXIT

build() {
  cmake -S . -B build -G Ninja -DBTRX_TESTS=ON -DBTRX_BENCH=ON -DBTRX_WERROR=$werror >/dev/null &&
    cmake --build build
}
# hardening.sh's steps; further arguments go to ctest in the sanitizer build's suite.
harden() {
  local steps=$1
  shift
  BTRX_HARDEN_STEPS="$steps" BTRX_ASAN_CTEST_ARGS="$*" bash scripts/hardening.sh
}

step build build
if [ $hardening = 1 ]; then step "fuzz build" harden fuzz-build; fi

source scripts/test-display.sh
test_display_up
display_started=1

step "tests without X" ctest --test-dir build --output-on-failure -j2 -LE gui "$@" || true
# The fuzz targets compute while the GUI tests mostly wait for the program's windows. (They are not
# niced: on a busy machine a niced fuzzer gets almost no time and proves little in its minute.)
if [ $hardening = 1 ]; then step_beside "fuzz run" env BTRX_HARDEN_STEPS=fuzz-run bash scripts/hardening.sh; fi
step "GUI tests" ctest --test-dir build --output-on-failure -L gui "$@" || true
if [ $hardening = 1 ]; then step_end "fuzz run"; fi

if [ $hardening = 1 ]; then
  step "asan build" harden asan-build
  step "asan tests without X" harden asan-test -LE gui || true
  # Not beside other work: the sanitized player is slow enough that a busy machine makes it miss
  # a keyboard strike held for a tenth of a second.
  step "asan GUI tests" harden asan-test -L gui || true
  step "tsan build and runs" harden tsan
fi
