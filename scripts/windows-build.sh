#!/usr/bin/env bash
# Builds the Windows program, cross-built with MinGW-w64, and packs the portable folder as a zip:
#   bash scripts/windows-build.sh
# gives build-windows/btrx-drums-windows.zip (and the folder build-windows/package/btrx-drums).
# Installs the Debian packages it needs; the cross-built libraries and the wine prefix (the demo
# sets are synthesised by the project's generator, run under wine) are cached outside the clone.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(bash scripts/windows-deps.sh | tail -n1)
source scripts/windows-wine.sh

build=${BTRX_WINDOWS_BUILD:-build-windows}
werror=OFF
[ "${CI:-}" = true ] && werror=ON
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DBTRX_WINDOWS_DEPS="$deps" -DBTRX_TESTS=ON -DBTRX_BENCH=ON -DBTRX_WERROR=$werror \
  --no-warn-unused-cli "${launcher[@]}" >/dev/null
btrx_wine_server_start
trap btrx_wine_server_stop EXIT
cmake --build "$build" -j "${BTRX_JOBS:-2}"

# The portable folder and its zip.
rm -rf "$build/package" "$build/btrx-drums-windows.zip"
cmake --install "$build" --prefix "$build/package/btrx-drums" --strip >/dev/null
(cd "$build/package" && zip -qr ../btrx-drums-windows.zip btrx-drums)
echo "$build/btrx-drums-windows.zip"
