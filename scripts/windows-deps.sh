#!/usr/bin/env bash
# Cross-builds the libraries the Windows program links statically (SDL2, libjpeg-turbo, libogg,
# libvorbis) from Debian's own source packages, at the versions the Linux build uses, with the
# project's MinGW-w64 toolchain file. The result is kept outside the clone, keyed by the source
# versions, the toolchain's version and this script's own content, and rebuilt when the key
# changes. Prints the install prefix as its last line.
#   bash scripts/windows-deps.sh            (BTRX_WINDOWS_DEPS_CACHE overrides the cache folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" windows >&2

triplet=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache=${BTRX_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/btrx-drums/windows-deps}
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# Source package and the binary package whose version the Linux build links.
sources=(libsdl2:libsdl2-dev libjpeg-turbo:libjpeg62-turbo-dev libogg:libogg-dev
         libvorbis:libvorbis-dev)

version_of() {  # installed version of a binary package, else the version apt would install
  local v
  v=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true)
  [ -n "$v" ] || v=$(apt-cache policy "$1" | awk '/Candidate:/ {print $2}')
  [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "no version of $1 known to apt" >&2; exit 1; }
  echo "$v"
}

key_text=""
declare -A version
for pair in "${sources[@]}"; do
  src=${pair%%:*}
  version[$src]=$(version_of "${pair#*:}")
  key_text+="$src=${version[$src]}"$'\n'
done
key_text+="$("$triplet-gcc-posix" --version | head -n1)"$'\n'
key_text+="$(cmake --version | head -n1)"$'\n'
key_text+="$(sha256sum "$0" "$toolchain" | cut -d' ' -f1)"$'\n'
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/$key

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# apt-get source needs deb-src entries; add them beside the binary ones when there are none.
has_deb_src() {
  grep -Eqs '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  echo "Adding deb-src entries for apt-get source" >&2
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" |
      "${sudo[@]}" tee "/etc/apt/sources.list.d/btrx-src-$(basename "$f")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee /etc/apt/sources.list.d/btrx-src.list >/dev/null
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/prefix
jobs=${BTRX_JOBS:-2}

for pair in "${sources[@]}"; do
  src=${pair%%:*}
  echo "Fetching the source of $src ${version[$src]}" >&2
  (cd "$work" && apt-get source -q --only-source "$src=${version[$src]}" >/dev/null)
done
srcdir() { find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n1; }

build() {  # build <source folder> <cmake options...>
  local dir=$1
  shift
  cmake -S "$dir" -B "$dir/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBTRX_WINDOWS_DEPS="$stage" \
    -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$dir/build-windows" -j "$jobs" >&2
  cmake --install "$dir/build-windows" >&2
}

build "$(srcdir libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
build "$(srcdir libvorbis)" -DBUILD_TESTING=OFF
build "$(srcdir libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
# SDL: joysticks (virtual ones included) and audio; its video subsystem cannot be left out on
# Windows, the renderers can.
build "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_SENSOR=OFF \
  -DSDL_HAPTIC=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF -DSDL_MISC=OFF

printf '%s' "$key_text" >"$stage/.key"
mkdir -p "$cache"
rm -rf "$prefix"
# The .pc and CMake files name the staging folder; they point at the cache from now on.
grep -rlF "$stage" "$stage" | while read -r f; do sed -i "s|$stage|$prefix|g" "$f"; done
mv "$stage" "$prefix"
touch "$prefix/.complete"
# Older keys' builds are of no further use.
find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
echo "$prefix"
