#!/usr/bin/env bash
# Reliability checks beyond the normal test run, each in its own build folder:
#   1. the fuzz targets (clang, libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer): the
#      regression inputs replayed, then each target run for a bounded time from a seed corpus;
#   2. the whole project with AddressSanitizer + UndefinedBehaviorSanitizer and the whole test
#      suite run there (GUI tests need DISPLAY, as scripts/test.sh exports it);
#   3. the mixer, stop, event queue, timer and standard-output tests with ThreadSanitizer.
# Any failure or finding ends the script with a non-zero status.
#
# Environment:
#   BTRX_HARDEN_PREFIX   prefix of the build folders (default "build-": build-fuzz, build-asan,
#                        build-tsan), relative to the source tree unless absolute
#   BTRX_FUZZ_SECONDS    time per fuzz target in seconds (default 60)
#   BTRX_HARDEN_STEPS    which steps to run, e.g. "fuzz asan" (default "fuzz asan tsan"); each
#                        step is a build and a run that may also be asked for alone:
#                        fuzz = fuzz-build fuzz-run, asan = asan-build asan-test,
#                        tsan = tsan-build tsan-run (scripts/test.sh runs the GUI tests beside
#                        the fuzz run that way)
#   BTRX_ASAN_CTEST_ARGS extra ctest arguments for asan-test, e.g. "-LE gui" (default none)
#   BTRX_JOBS            parallel build and test jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

prefix=${BTRX_HARDEN_PREFIX:-build-}
case "$prefix" in /*) ;; *) prefix="$root/$prefix" ;; esac
seconds=${BTRX_FUZZ_SECONDS:-60}
steps=${BTRX_HARDEN_STEPS:-fuzz asan tsan}
jobs=${BTRX_JOBS:-2}

# Sanitizer reports end the process with a failure and carry a stack trace. Leaks that the
# toolkit, the font system and the audio libraries keep until exit are listed in the suppressions.
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"

steps=" $steps "
steps=${steps// fuzz / fuzz-build fuzz-run }
steps=${steps// asan / asan-build asan-test }
steps=${steps// tsan / tsan-build tsan-run }
want() { case " $steps " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
say() { printf '\n== hardening: %s\n' "$*"; }

failed=()

fuzz_build() {
  local dir="${prefix}fuzz"
  say "fuzz targets built in $dir"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DBTRX_FUZZ=ON -DBTRX_WERROR=ON >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# Runs one target for the set time from its seed corpus; prints its summary line.
fuzz_target() {
  local dir=$1 target=$2
  local corpus="$dir/corpus/$target" findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  local log="$dir/$target.log"
  local status=0
  "$dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$dir/seeds/$target" \
    >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz target ${target}_fuzzer: ${runs:-?} executions in $seconds s, status $status"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz target ${target}_fuzzer found a fault; its input is kept in $findings" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

fuzz_run() {
  local dir="${prefix}fuzz"
  say "fuzz targets in $dir, $seconds s each, side by side"
  # Earlier findings first: each must now pass.
  if ! ctest --test-dir "$dir/fuzz" --output-on-failure; then
    failed+=("fuzz regressions")
  fi
  "$dir/fuzz/fuzz_seeds" "$dir/seeds"
  # Each target is one process on one core: they all run at the same time.
  local target pids=() names=()
  for target in sound picture sfz hydrogen; do
    fuzz_target "$dir" "$target" &
    pids+=($!)
    names+=("$target")
  done
  local i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then failed+=("fuzz ${names[$i]}"); fi
  done
}

asan_build() {
  local dir="${prefix}asan"
  say "whole project with address,undefined in $dir"
  # Warnings are enforced by the normal build; sanitizer instrumentation makes gcc's flow
  # analysis give warnings of its own, so they do not stop this one.
  cmake -S "$root" -B "$dir" -G Ninja -DBTRX_SANITIZE=address,undefined -DBTRX_TESTS=ON \
    -DBTRX_BENCH=OFF -DBTRX_WERROR=OFF >/dev/null
  cmake --build "$dir" -j"$jobs"
}

asan_test() {
  local dir="${prefix}asan"
  say "test suite with address,undefined ${BTRX_ASAN_CTEST_ARGS:-}"
  # shellcheck disable=SC2086 # the extra arguments are words
  if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${BTRX_ASAN_CTEST_ARGS:-}; then
    failed+=("address,undefined test suite ${BTRX_ASAN_CTEST_ARGS:-}")
  fi
}

tsan_tests=(audio_mixer_tests audio_stop_tests gui_tests timer_test process_tests)

tsan_build() {
  local dir="${prefix}tsan"
  say "mixer, event queue, timer and standard output with thread in $dir"
  cmake -S "$root" -B "$dir" -G Ninja -DBTRX_SANITIZE=thread -DBTRX_TESTS=ON -DBTRX_BENCH=OFF \
    -DBTRX_WERROR=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target "${tsan_tests[@]}"
}

tsan_run() {
  local dir="${prefix}tsan" t
  say "mixer, event queue, timer and standard output runs with thread"
  for t in "${tsan_tests[@]}"; do
    if ! "$dir/test-bin/$t"; then
      failed+=("thread: $t")
    fi
  done
}

# (Called from if, not from &&, so that a failing command inside a step still stops the script.)
if want fuzz-build; then fuzz_build; fi
if want fuzz-run; then fuzz_run; fi
if want asan-build; then asan_build; fi
if want asan-test; then asan_test; fi
if want tsan-build; then tsan_build; fi
if want tsan-run; then tsan_run; fi

if [ ${#failed[@]} -gt 0 ]; then
  printf '\n== hardening failed: %s\n' "${failed[*]}" >&2
  exit 1
fi
printf '\n== hardening: all passed\n'
