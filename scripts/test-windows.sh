#!/usr/bin/env bash
# Builds the Windows program (scripts/windows-build.sh) and runs its tests under wine: the unit
# tests as Windows executables, and the end-to-end tests of the real executables on a private X
# server with openbox.
#   bash scripts/test-windows.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows-build.sh
source scripts/windows-wine.sh
# wine maps names outside ASCII (the sets tool's tests use them) only in a UTF-8 locale.
export LC_ALL=C.UTF-8
build=${BTRX_WINDOWS_BUILD:-build-windows}

# The package holds only system DLL imports.
for exe in btrx-drums.exe btrx-drums-virtual.exe btrx-drums-sets.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/package/btrx-drums/$exe" |
    awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  for dll in $dlls; do
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/$dll" ]; then
      echo "$exe imports $dll, which is no system DLL" >&2
      exit 1
    fi
  done
done

# A private X server with openbox, apart from any other run's.
display_up=""
cleanup() {
  btrx_wine_server_stop
  [ -n "$display_up" ] && bash scripts/test-display.sh stop "$DISPLAY" || true
}
trap cleanup EXIT
source scripts/test-display.sh
test_display_up
display_up=1

btrx_wine_server_start
ctest --test-dir "$build" --output-on-failure -j2 "$@"
