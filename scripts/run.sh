#!/usr/bin/env bash
# Builds the drum player and starts it. Without a kit connected, start the virtual kit instead:
#   build/bin/btrx-drums-virtual --controller "Virtual Kit" --keys
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DBTRX_TESTS=OFF -DBTRX_BENCH=OFF >/dev/null
cmake --build build
exec build/bin/btrx-drums "$@"
