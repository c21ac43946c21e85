#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link statically (SDL2, libjpeg-turbo, libogg,
# libvorbis, libsoxr, and for the sets tool libsndfile with its FLAC and Opus codecs, libarchive
# with zlib, liblzma and zstd, and pugixml) from
# Debian's own source packages, at the versions the Linux build uses, with the project's MinGW-w64
# toolchain file. Each library is kept outside the clone under a key
# of its own (its source version, its build options, the libraries it builds on, the toolchain and
# the build steps), so a new library or a new version rebuilds that library alone; the prefix the
# build uses is put together from them, under a key of all of theirs. Prints that prefix as its
# last line.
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
         libvorbis:libvorbis-dev libsoxr:libsoxr-dev flac:libflac-dev opus:libopus-dev
         libsndfile:libsndfile1-dev zlib:zlib1g-dev xz-utils:liblzma-dev libzstd:libzstd-dev
         libarchive:libarchive-dev pugixml:libpugixml-dev)

version_of() {  # installed version of a binary package, else the version apt would install
  local v
  v=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true)
  [ -n "$v" ] || v=$(apt-cache policy "$1" | awk '/Candidate:/ {print $2}')
  [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "no version of $1 known to apt" >&2; exit 1; }
  echo "$v"
}

# Each library's CMake options. A library's build sees the ones before it in this order.
# New libraries go at the end, so that the builds of those before keep their keys.
order=(libogg libvorbis libjpeg-turbo libsdl2 libsoxr flac opus libsndfile zlib xz-utils libzstd
       libarchive pugixml)
declare -A options=(
  [libogg]="-DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF"
  [libvorbis]="-DBUILD_TESTING=OFF"
  [libjpeg-turbo]="-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF"
  # SDL: joysticks (virtual ones included) and audio; its video subsystem cannot be left out on
  # Windows, the renderers can.
  [libsdl2]="-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_SENSOR=OFF \
    -DSDL_HAPTIC=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF -DSDL_MISC=OFF"
  # libsoxr: the library alone (the program converts on its own threads, without OpenMP).
  [libsoxr]="-DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF"
  # The codecs libsndfile reads FLAC, Ogg Vorbis and Ogg Opus with (it takes all three or none),
  # as libraries alone; without stack protection, whose run-time would be one more DLL.
  [flac]="-DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF"
  [opus]="-DOPUS_STACK_PROTECTOR=OFF -DOPUS_BUILD_PROGRAMS=OFF -DBUILD_TESTING=OFF"
  # libsndfile for the sets tool: the Xiph codecs found through their CMake packages. Without MP3:
  # it needs an MP3 encoder too (LAME), which has no CMake build.
  [libsndfile]="-DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF"
  # The sets tool reads kits' archives with libarchive: zip and tar with zlib, .tar.xz and 7z's
  # LZMA with liblzma, .tar.zst with zstd. Its static library alone is linked
  # (libarchive_static.a); without crypto, XML, iconv and its programs.
  [zlib]="-DSKIP_INSTALL_FILES=ON"
  [xz-utils]="-DBUILD_TESTING=OFF"
  [libzstd]="-DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF"
  [libarchive]="-DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF \
    -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF"
  # The XML parser of Hydrogen's drumkit.xml.
  [pugixml]="-DPUGIXML_BUILD_TESTS=OFF"
)
# The folder of a source that holds its CMake build, when that is not the top.
declare -A cmake_dir=(
  [libzstd]=build/cmake
)
# What a library's source needs before its CMake build, run in its source folder. Opus's release
# lacks the file its CMakeLists.txt includes to choose a default build type, which the build
# gives anyway.
declare -A prepare=(
  [opus]="[ -f opus_buildtype.cmake ] || : >opus_buildtype.cmake"
  # zlib's DLL needs a resource file that Debian's source leaves out: zlib is built static alone
  # (as libzlib.a, which libarchive's build finds, beside libzlibstatic.a).
  [zlib]="sed -i 's/^add_library(zlib SHARED .*/add_library(zlib STATIC \${ZLIB_SRCS})/' CMakeLists.txt"
)

build() {  # build <source folder> <install prefix> <prefix of the libraries before it> <options...>
  local dir=$1 install=$2 before=$3
  shift 3
  cmake -S "$dir" -B "$dir/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBTRX_WINDOWS_DEPS="$before" \
    -DCMAKE_INSTALL_PREFIX="$install" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$dir/build-windows" -j "$jobs" >&2
  cmake --install "$dir/build-windows" >&2
}

# What every library's build depends on besides its own source and options.
common_key="$("$triplet-gcc-posix" --version | head -n1)"$'\n'
common_key+="$(cmake --version | head -n1)"$'\n'
common_key+="$(sha256sum "$toolchain" | cut -d' ' -f1)"$'\n'
common_key+="$(declare -f build)"$'\n'

libs=${cache}-libs
declare -A version libkey
key_text=""
previous=""
for pair in "${sources[@]}"; do
  src=${pair%%:*}
  version[$src]=$(version_of "${pair#*:}")
done
for src in "${order[@]}"; do
  lib_text="$common_key$src=${version[$src]}"$'\n'"${options[$src]}"$'\n'
  lib_text+="${prepare[$src]:-}${cmake_dir[$src]:-}$previous"
  previous=$(printf '%s' "$lib_text" | sha256sum | cut -c1-16)
  libkey[$src]=$previous
  key_text+="$src=${version[$src]} ${libkey[$src]}"$'\n'
done
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/$key

# Rewrites every mention of one folder in the text files (.pc, CMake) under another.
repoint() {  # repoint <folder> <from> <to>
  grep -rlIF "$2" "$1" | while read -r f; do sed -i "s|$2|$3|g" "$f"; done || true
}
# A library's own build names its install folder and the libraries it was built on by this
# placeholder, which becomes the prefix it is put together into.
placeholder=@BTRX_WINDOWS_DEPS@
# Leaves a mark of use: builds unused for a month are removed (see the end).
used() { touch "$1/.complete" "$1"; }

if [ -f "$prefix/.complete" ]; then
  used "$prefix"
  for src in "${order[@]}"; do
    if [ -d "$libs/$src-${libkey[$src]}" ]; then used "$libs/$src-${libkey[$src]}"; fi
  done
  echo "$prefix"
  exit 0
fi

missing=()
for src in "${order[@]}"; do
  [ -f "$libs/$src-${libkey[$src]}/.complete" ] || missing+=("$src")
done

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

# The source at that version; when the mirror has not got it (an installed version since replaced,
# a security update whose Debian files are missing), another Debian revision of the same upstream
# release, the newest that can be had.
fetch_source() {  # fetch_source <source package> <version>
  local v
  apt-get source -q --only-source "$1=$2" >/dev/null && return 0
  for v in $(apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -rV); do
    [ "$v" != "$2" ] && [ "${v%-*}" = "${2%-*}" ] || continue
    echo "Fetching the source of $1 $v instead" >&2
    apt-get source -q --only-source "$1=$v" >/dev/null && return 0
  done
  return 1
}
for src in "${missing[@]}"; do
  echo "Fetching the source of $src ${version[$src]}" >&2
  (cd "$work" && fetch_source "$src" "${version[$src]}")
done
srcdir() { find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

# Each library in order: its own cached build when there is one, else built now (seeing the ones
# before it in the staging prefix) and kept; then copied into the staging prefix.
mkdir -p "$stage" "$libs"
for src in "${order[@]}"; do
  own=$libs/$src-${libkey[$src]}
  if [ ! -f "$own/.complete" ]; then
    echo "Building $src ${version[$src]}" >&2
    if [ -n "${prepare[$src]:-}" ]; then (cd "$(srcdir "$src")" && eval "${prepare[$src]}"); fi
    # shellcheck disable=SC2086  # the options are words
    build "$(srcdir "$src")${cmake_dir[$src]:+/${cmake_dir[$src]}}" "$work/$src-install" "$stage" \
      ${options[$src]}
    repoint "$work/$src-install" "$work/$src-install" "$placeholder"
    repoint "$work/$src-install" "$stage" "$placeholder"
    rm -rf "$own"
    mv "$work/$src-install" "$own"
  fi
  used "$own"
  cp -a "$own/." "$stage/"
  rm -f "$stage/.complete"
  repoint "$stage" "$placeholder" "$stage"
done

printf '%s' "$key_text" >"$stage/.key"
rm -rf "$prefix"
# The .pc and CMake files name the staging folder; they point at the cache from now on.
repoint "$stage" "$stage" "$prefix"
mkdir -p "$cache"
mv "$stage" "$prefix"
used "$prefix"
# Builds unused for a month are of no further use (other clones may still use other keys).
find "$cache" "$libs" -mindepth 1 -maxdepth 1 -type d ! -newermt '30 days ago' -exec rm -rf {} +
echo "$prefix"
