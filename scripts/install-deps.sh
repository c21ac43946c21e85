#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh run|test|windows|archive
set -euo pipefail

run_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libsdl2-dev libjpeg62-turbo-dev
          libvorbis-dev)
# Qt's Wayland platform: the window opens in a Wayland session without X (and the Linux archive
# carries it).
run_pkgs+=(qt6-wayland)
# The native audio outputs (PipeWire, JACK); without them the build plays through SDL alone.
run_pkgs+=(libpipewire-0.3-dev libjack-jackd2-dev)
# The sets tool reads its inputs with libsndfile.
run_pkgs+=(libsndfile1-dev)
# Sample-rate conversion of the voices to the output's rate.
run_pkgs+=(libsoxr-dev)
# The sets tool imports a kit as downloaded, a folder or an archive (zip, tar.*, 7z), through
# libarchive. It reads Hydrogen kits' drumkit.xml with pugixml: small and well kept, it expands no
# entity beyond XML's five and character references, processes no DTD and never reaches the
# network.
run_pkgs+=(libarchive-dev libpugixml-dev)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils x11-apps imagemagick openbox
           clang libclang-rt-14-dev ccache)
# A private headless PipeWire for the audio output tests and the strike-to-sink benchmark.
test_pkgs+=(pipewire pipewire-bin wireplumber pipewire-pulse pipewire-jack dbus dbus-daemon dbus-bin)
# A headless Wayland compositor, for the player in a Wayland session without X.
test_pkgs+=(weston)
# Fixtures of the sets tool's tests.
test_pkgs+=(sox)
# Cross-building the Windows program with MinGW-w64 (nasm for libjpeg-turbo's SIMD code, dpkg-dev
# for apt-get source) and running its tests under wine; zip packs the portable folder.
windows_pkgs=(g++-mingw-w64-x86-64-posix mingw-w64-tools nasm wine64 wine dpkg-dev zip cmake
              ninja-build pkg-config googletest xvfb xauth xdotool x11-utils openbox imagemagick)

# The portable Linux folder (scripts/linux-archive.sh): patchelf points the bundled libraries at
# each other, ImageMagick makes the menu icon from the kit picture.
archive_pkgs=(patchelf imagemagick)

case "${1:-run}" in
  windows) want=("${windows_pkgs[@]}") ;;
  test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  archive) want=("${run_pkgs[@]}" "${archive_pkgs[@]}") ;;
  *) want=("${run_pkgs[@]}") ;;
esac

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
