#!/usr/bin/env bash
# Builds the Windows program (scripts/windows-build.sh) and runs its tests under wine: the unit
# tests as Windows executables, and the end-to-end tests of the real executables on a private X
# server with openbox.
#   bash scripts/test-windows.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows-build.sh
source scripts/windows-wine.sh
build=${BTRX_WINDOWS_BUILD:-build-windows}

# The package holds only system DLL imports.
for exe in btrx-drums.exe btrx-drums-virtual.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/package/btrx-drums/$exe" |
    awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  for dll in $dlls; do
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/$dll" ]; then
      echo "$exe imports $dll, which is no system DLL" >&2
      exit 1
    fi
  done
done

display=""
for n in $(seq 150 199); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
  btrx_wine_server_stop
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
export DISPLAY=$display
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

btrx_wine_server_start
ctest --test-dir "$build" --output-on-failure -j2 "$@"
