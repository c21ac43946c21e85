#!/usr/bin/env bash
# The Linux download: a Release build packed as a portable folder that runs on a desktop with
# nothing installed, like the Windows zip:
#   bash scripts/linux-archive.sh
# gives build-linux/btrx-drums-linux-x86_64.tar.gz, one folder btrx-drums/ with the three
# programs, the demo sets, README.txt, install-menu-entry.sh, and under lib/ and plugins/ every
# library and Qt plugin the programs load that a desktop does not always have. Which libraries
# those are is read from the programs themselves (their NEEDED entries, resolved by ldd, and so on
# through the libraries found), minus the base below; each ELF file finds its libraries through
# its RUNPATH ($ORIGIN/lib for the programs, $ORIGIN for lib/, relative to each plugin for the
# plugins). Installs the Debian packages it needs. Before packing, every file of the folder is
# checked: each library it needs is bundled or of the base, and resolves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh archive

build=${BTRX_LINUX_BUILD:-build-linux}
name=btrx-drums-linux-x86_64
stage=$build/package
folder=$stage/btrx-drums
archive=$build/$name.tar.gz

# The base: what every Linux desktop has and what must be the machine's own, so it is taken from
# the system and never bundled (the AppImage project's excludelist, by soname).
base=(
  # The C library and its loader: one copy per process, the one matching the system's kernel
  # interface, locale files and name services.
  ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libmvec.so.1 libdl.so.2 libpthread.so.0 librt.so.1
  libresolv.so.2 libanl.so.1 libutil.so.1 libthread_db.so.1
  # The C++ and compiler runtimes: the system's copy is at least as new as the build machine's
  # (checked against the oldest systems named in README.txt), and the graphics drivers load it too.
  libstdc++.so.6 libgcc_s.so.1
  # The graphics stack: it must match the machine's graphics driver.
  libGL.so.1 libEGL.so.1 libGLX.so.0 libGLdispatch.so.0 libOpenGL.so.0 libglapi.so.0 libgbm.so.1
  libdrm.so.2 libxcb-dri2.so.0 libxcb-dri3.so.0
  # The display's client libraries (X11, xcb, Wayland) and the session manager's, which the
  # graphics drivers share with us.
  libX11.so.6 libxcb.so.1 libX11-xcb.so.1 libwayland-client.so.0 libICE.so.6 libSM.so.6
  # Fonts and text: the system's font configuration and caches belong to its own versions.
  libfontconfig.so.1 libfreetype.so.6 libharfbuzz.so.0 libfribidi.so.0 libthai.so.0
  # ALSA: its plugins and configuration are the system's.
  libasound.so.2
  # GLib: every desktop's own, with modules of the system's version.
  libglib-2.0.so.0 libgobject-2.0.so.0 libgio-2.0.so.0
  # Small libraries on every system, with an interface unchanged for many years or tied to the
  # system's configuration.
  libz.so.1 libexpat.so.1 libuuid.so.1 libusb-1.0.so.0 libcom_err.so.2 libgpg-error.so.0
  libp11-kit.so.0
)
# Loaded while the program runs (platform/audio/run_time_library.h), never linked nor bundled:
# the client library must match the running server, and PipeWire's has its plugin and module
# folders built in.
never=(libjack.so.0 libpipewire-0.3.so.0)
# The Qt plugins the window loads (Qt opens them itself, so no NEEDED entry names them): the X11
# platform, which the program asks for first (it also serves Wayland desktops through XWayland);
# the Wayland platform, for a session without X, with the shell it opens its window through
# (xdg-shell) and the title bar it draws itself where the compositor draws none (bradient); and
# the compose input context for keyboards with dead keys.
qt_plugins=(platforms/libqxcb.so platforms/libqwayland-generic.so
            wayland-shell-integration/libxdg-shell.so wayland-decoration-client/libbradient.so
            platforminputcontexts/libcomposeplatforminputcontextplugin.so)

elf_files() {  # FOLDER: every ELF file below it, each ended by a null byte
  local file
  while IFS= read -r -d '' file; do
    if [ "$(head -c 4 "$file" | tail -c 3)" = ELF ]; then printf '%s\0' "$file"; fi
  done < <(find "$1" -type f -print0)
}

in_list() {  # NAME WORD...: whether NAME is one of the words
  local name=$1 word
  shift
  for word; do [ "$word" = "$name" ] && return 0; done
  return 1
}

werror=OFF
[ "${CI:-}" = true ] && werror=ON
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBTRX_TESTS=OFF -DBTRX_BENCH=OFF \
  -DBTRX_WERROR=$werror --no-warn-unused-cli "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${BTRX_JOBS:-2}"

rm -rf "$stage" "$archive"
cmake --install "$build" --prefix "$folder" --strip >/dev/null
mkdir -p "$folder/lib" "$folder/plugins"
cp cmake/README-linux.txt "$folder/README.txt"
install -m 755 cmake/install-menu-entry.sh "$folder/install-menu-entry.sh"
# The menu icon: the kit picture on a square.
magick=$(command -v magick || command -v convert-im6.q16 || echo /usr/bin/convert)
"$magick" assets/drums.jpg -resize 128x128 -background none -gravity center -extent 128x128 \
  "$folder/btrx-drums.png"
# Qt looks for its plugins in plugins/ beside the program, and nowhere in the system's Qt.
printf '[Paths]\nPrefix = .\nPlugins = plugins\n' >"$folder/qt.conf"

qt_plugin_dir=$(qtpaths6 -query QT_INSTALL_PLUGINS)
programs=(btrx-drums btrx-drums-virtual btrx-drums-sets)
sources=()  # the ELF files whose libraries are still to be looked at, as found on this system
for program in "${programs[@]}"; do sources+=("$build/bin/$program"); done
for plugin in "${qt_plugins[@]}"; do
  mkdir -p "$folder/plugins/$(dirname "$plugin")"
  cp "$qt_plugin_dir/$plugin" "$folder/plugins/$plugin"
  sources+=("$qt_plugin_dir/$plugin")
done

# Each library needed and not of the base goes to lib/, once, under its soname; its own needs are
# looked at in turn (those of base libraries are the system's business).
declare -A bundled=()
while [ ${#sources[@]} -gt 0 ]; do
  elf=${sources[0]}
  sources=("${sources[@]:1}")
  declare -A where=()
  while read -r soname arrow path _; do
    [ "$arrow" = "=>" ] && where[$soname]=$path
  done < <(ldd "$elf")
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    in_list "$soname" "${base[@]}" && continue
    if in_list "$soname" "${never[@]}"; then
      echo "$elf is linked to $soname, which must be loaded while the program runs" >&2
      exit 1
    fi
    [ -n "${bundled[$soname]:-}" ] && continue
    path=${where[$soname]:-not}
    [ -f "$path" ] || { echo "$elf needs $soname, not found on this system" >&2; exit 1; }
    cp -L "$path" "$folder/lib/$soname"
    bundled[$soname]=1
    sources+=("$path")
  done
  unset where
done

# Debian's libraries come stripped already; strip before setting the RUNPATH (patchelf's layout
# is left alone afterwards).
chmod 644 "$folder"/lib/*
strip --strip-unneeded "$folder"/lib/* "$folder"/plugins/*/*.so
for library in "$folder"/lib/*; do patchelf --set-rpath '$ORIGIN' "$library"; done
for plugin in "${qt_plugins[@]}"; do
  patchelf --set-rpath '$ORIGIN/../../lib' "$folder/plugins/$plugin"
done
for program in "${programs[@]}"; do patchelf --set-rpath '$ORIGIN/lib' "$folder/$program"; done

# The check: the folder holds what it must; every ELF file of it needs only libraries of the base or of lib/, the latter
# resolve into lib/ through its RUNPATH alone (no LD_LIBRARY_PATH), and nothing of the base nor a
# sound server's client library was bundled.
status=0
for file in "${programs[@]}" README.txt qt.conf install-menu-entry.sh btrx-drums.png \
  "${qt_plugins[@]/#/plugins/}"; do
  [ -s "$folder/$file" ] || { echo "missing from the folder: $file" >&2; status=1; }
done
[ -n "$(find "$folder/sets" -name red.wav)" ] || { echo "no demo set in the folder" >&2; status=1; }
for soname in "${base[@]}" "${never[@]}"; do
  [ ! -e "$folder/lib/$soname" ] || { echo "bundled, but must be the system's: $soname" >&2; status=1; }
done
lib_dir=$(cd "$folder/lib" && pwd -P)
while IFS= read -r -d '' elf; do
  resolved=$(env -u LD_LIBRARY_PATH ldd "$elf")
  if grep -q 'not found' <<<"$resolved"; then
    echo "$elf: $(grep 'not found' <<<"$resolved" | tr -s ' \t\n' ' ')" >&2
    status=1
  fi
  for soname in $(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }'); do
    in_list "$soname" "${base[@]}" && continue
    path=$(awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }' <<<"$resolved")
    [ -n "$path" ] && [ "$(realpath -m "$path")" = "$lib_dir/$soname" ] || {
      echo "$elf: $soname is neither of the base nor found in lib/ (${path:-nowhere})" >&2
      status=1
    }
  done
done < <(elf_files "$folder")
[ $status -eq 0 ] || { echo "the folder is incomplete" >&2; exit 1; }

# The newest versions of the C and C++ runtimes that anything in the folder asks for: the oldest
# system it runs on has these (README.txt names them).
versions=$(elf_files "$folder" | xargs -0 objdump -T | grep -oE '(GLIBC|GLIBCXX|CXXABI)_[0-9.]+' |
  sort -u)
for family in GLIBC GLIBCXX CXXABI; do
  printf '%s needed: %s\n' "$family" "$(grep "^${family}_" <<<"$versions" | sort -V | tail -n1)"
done

tar -C "$stage" --owner=0 --group=0 -czf "$archive" btrx-drums
printf '%s: %d libraries bundled, %s packed, %s unpacked\n' "$archive" "${#bundled[@]}" \
  "$(du -h "$archive" | cut -f1)" "$(du -sh "$folder" | cut -f1)"
