#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh run|test
set -euo pipefail

run_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libsdl2-dev libjpeg62-turbo-dev
          libvorbis-dev)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils x11-apps imagemagick openbox
           clang libclang-rt-14-dev ccache)

want=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
