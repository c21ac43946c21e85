#!/usr/bin/env bash
# Builds everything and runs the whole test suite; GUI tests run under Xvfb with openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build -G Ninja -DBTRX_TESTS=ON -DBTRX_BENCH=ON -DBTRX_WERROR=$werror >/dev/null
cmake --build build

# A private X server with a window manager for the tests that open windows.
display=""
for n in $(seq 90 130); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() { [ -n "$wm" ] && kill "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

export DISPLAY=$display
ctest --test-dir build --output-on-failure -j2 "$@"

# Fuzzing and the sanitizer runs (skip them while iterating with BTRX_SKIP_HARDENING=1).
if [ "${BTRX_SKIP_HARDENING:-0}" != 1 ]; then
  bash scripts/hardening.sh
fi
