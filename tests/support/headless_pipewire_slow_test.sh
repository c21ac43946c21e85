#!/usr/bin/env bash
# The private PipeWire comes up on a machine so loaded that the daemon takes a second to open its
# socket: WirePlumber and pipewire-pulse, which end when they find no daemon, must start only once
# it answers. The slow start is a `pipewire` first in PATH that waits before it becomes the real
# daemon.
#   headless_pipewire_slow_test.sh HEADLESS_PIPEWIRE_SCRIPT
set -euo pipefail
script=${1:?the headless-pipewire.sh to start}
dir=$(mktemp -d)
trap 'bash "$script" stop "$dir/pw"; rm -rf "$dir"' EXIT
real=$(command -v pipewire)
mkdir -p "$dir/bin"
printf '#!/bin/sh\nsleep 1\nexec %s "$@"\n' "$real" >"$dir/bin/pipewire"
chmod +x "$dir/bin/pipewire"
PATH="$dir/bin:$PATH" bash "$script" start "$dir/pw"
# The clients that came up are the ones started: none of them ended for want of the daemon.
for server in wireplumber pulse; do
  kill -0 "$(cat "$dir/pw/$server.pid")" || { echo "FAIL: $server ended" >&2; exit 1; }
done
echo "headless PipeWire answered with a slow daemon"
