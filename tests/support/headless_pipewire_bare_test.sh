#!/usr/bin/env bash
# The private PipeWire comes up where no systemd runs, as in a container or a chroot: started in a
# mount namespace of its own whose /run/systemd and /run/user are empty, so that nothing of
# logind is found. Needs root for the namespace; skipped (77) without it.
#   headless_pipewire_bare_test.sh HEADLESS_PIPEWIRE_SCRIPT
set -euo pipefail
script=${1:?the headless-pipewire.sh to start}
unshare -m true 2>/dev/null || { echo "no mount namespace of its own (needs root): skipped"; exit 77; }
dir=$(mktemp -d)
trap 'bash "$script" stop "$dir/pw"; rm -rf "$dir"' EXIT
unshare -m bash -c '
  for run in /run/systemd /run/user; do
    if [ -d "$run" ]; then mount -t tmpfs bare "$run"; fi
  done
  exec bash "$1" start "$2"' bare "$script" "$dir/pw"
echo "headless PipeWire answered without logind"
