#!/usr/bin/env bash
# The private PipeWire comes up where no systemd runs, as in a container or a chroot. Where the
# machine has /run/systemd or /run/user, it is started in a mount namespace of its own in which
# they are empty, so that nothing of logind is found (that needs root: skipped, 77, without it).
#   headless_pipewire_bare_test.sh HEADLESS_PIPEWIRE_SCRIPT
set -euo pipefail
script=${1:?the headless-pipewire.sh to start}
dir=$(mktemp -d)
trap 'bash "$script" stop "$dir/pw"; rm -rf "$dir"' EXIT
if [ -d /run/systemd ] || [ -d /run/user ]; then
  unshare -m true 2>/dev/null ||
    { echo "no mount namespace of its own (needs root): skipped"; exit 77; }
  unshare -m bash -c '
    for run in /run/systemd /run/user; do
      if [ -d "$run" ]; then mount -t tmpfs bare "$run"; fi
    done
    exec bash "$1" start "$2"' bare "$script" "$dir/pw"
else
  bash "$script" start "$dir/pw"  # no systemd here to begin with
fi
echo "headless PipeWire answered without logind"
