#!/usr/bin/env bash
# The Linux archive on systems that hold only the base it leaves to the system: for each Debian
# release named (default bookworm and trixie), a bare root (scripts/bare-root.sh) with the base
# libraries installed and no PipeWire, no JACK, no Qt, no SDL. In it the archive is unpacked and
#   - every ELF file of the folder (programs, bundled libraries, Qt plugins) finds every library
#     it needs (ldd),
#   - btrx-drums-sets check passes on the demo sets,
#   - the virtual kit, on this machine's X server (scripts/test-display.sh), plays a strike that
#     is heard in SDL's disk output, prints its set's line and ends with status 0,
#   - and nothing was written outside the folder but the test's own files.
# Run as root (minutes: the roots are made and filled once, then kept and reused):
#   bash scripts/linux-archive-test.sh [SUITE...]
# The archive is build-linux's (scripts/linux-archive.sh makes it when it is missing); the roots
# are kept in BTRX_ARCHIVE_ROOTS (default /var/tmp/btrx-archive-roots), one folder per release.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
archive=$repo/build-linux/btrx-drums-linux-x86_64.tar.gz
roots=${BTRX_ARCHIVE_ROOTS:-/var/tmp/btrx-archive-roots}
[ $# -gt 0 ] || set -- bookworm trixie
[ "$(id -u)" -eq 0 ] || { echo "run as root (it makes and enters chroots)" >&2; exit 1; }
[ -f "$archive" ] || bash scripts/linux-archive.sh

# The Debian packages of the base the folder leaves to the system (the list of sonames in
# scripts/linux-archive.sh); apt picks the current package where a release renamed one.
base_packages=(libc6 libstdc++6 libgcc-s1 libgl1 libegl1 libopengl0 libglx0 libgbm1 libdrm2
  libxcb-dri2-0 libxcb-dri3-0 libx11-6 libxcb1 libx11-xcb1 libwayland-client0 libice6 libsm6
  libfontconfig1 libfreetype6 libharfbuzz0b libfribidi0 libthai0 libasound2 libglib2.0-0 zlib1g
  libexpat1 libuuid1 libusb-1.0-0 libcom-err2 libgpg-error0 libp11-kit0)

display_started=""
mounted=""
leave() {
  [ -z "$mounted" ] || umount -l "$mounted" || true
  [ -z "$display_started" ] || bash "$repo/scripts/test-display.sh" stop >/dev/null 2>&1 || true
}
trap leave EXIT
if [ -z "${DISPLAY:-}" ]; then
  source scripts/test-display.sh
  test_display_up
  display_started=1
fi
x_socket=/tmp/.X11-unix/X${DISPLAY#:}
[ -S "$x_socket" ] || { echo "no local X server socket for DISPLAY=$DISPLAY" >&2; exit 1; }

failures=0
fail() { echo "FAIL ($suite): $*"; failures=$((failures + 1)); }

for suite in "$@"; do
  started=$(date +%s)
  root=$roots/$suite
  if [ ! -f "$root/.base-installed" ]; then
    rm -rf "$root"
    mkdir -p "$roots"
    bash scripts/bare-root.sh make "$root" "$suite" >/dev/null
    bash scripts/bare-root.sh enter "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
      "apt-get update -q && apt-get install -y -q --no-install-recommends $(echo "${base_packages[@]}")" \
      >/dev/null
    touch "$root/.base-installed"
  fi
  # The root has no sound server's client library, no Qt and no SDL of its own. Its linker's
  # list is only believed when it could be read and names the C library.
  libraries=$(chroot "$root" ldconfig -p) ||
    { echo "$suite: the root's library list could not be read (status $?)" >&2; exit 1; }
  grep -q 'libc\.so\.6 ' <<<"$libraries" ||
    { echo "$suite: the root's library list names no C library: $libraries" >&2; exit 1; }
  # (grep's status 1 is "none found", the bare root's answer.)
  others=$({ grep -oE 'lib(jack|pipewire-0\.3|Qt6Core|SDL2-2\.0)\.so[^ ]*' <<<"$libraries" ||
    [ $? -eq 1 ]; } | sort -u)
  [ -z "$others" ] || fail "the root is not bare: $others"

  rm -rf "$root/opt/btrx-drums" "$root/tmp/archive-test"
  mkdir -p "$root/opt" "$root/tmp/archive-test"
  tar -C "$root/opt" -xzf "$archive"
  # Every file written from here on is the program's, but for the folder, the test's own files,
  # the name servers' address that entering the root copies in, and the font caches that the
  # system's fontconfig makes where a root without a desktop has none yet.
  touch "$root/tmp/archive-test/since"
  cat >"$root/tmp/archive-test/script.txt" <<'EOF'
300 hit 2
1300 close
EOF
  cat >"$root/tmp/archive-test/run.sh" <<'EOF'
set -u
cd /opt/btrx-drums
status=0
find . -type f >/tmp/archive-test/files.txt
elves=0
while IFS= read -r file; do
  [ "$(head -c 4 "$file" | tail -c 3)" = ELF ] || continue
  elves=$((elves + 1))
  if ldd "$file" | grep -q 'not found'; then
    echo "ldd: $file: $(ldd "$file" | grep 'not found' | tr -s ' \t\n' ' ')"
    status=1
  fi
done </tmp/archive-test/files.txt
echo "$elves" >/tmp/archive-test/elves.txt
./btrx-drums-sets check >/tmp/archive-test/check.txt 2>&1 || { echo "check: status $?"; status=1; }
mkdir -p /tmp/archive-test/cwd && cd /tmp/archive-test/cwd
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/archive-test/strike.raw \
  timeout 60 /opt/btrx-drums/btrx-drums-virtual --controller "Virtual Kit" \
  --script /tmp/archive-test/script.txt >/tmp/archive-test/out.txt 2>/tmp/archive-test/err.txt ||
  { echo "virtual kit: status $?: $(cat /tmp/archive-test/err.txt)"; status=1; }
exit $status
EOF
  mkdir -p "$root/tmp/.X11-unix"
  touch "$root$x_socket"
  mount --bind "$x_socket" "$root$x_socket"
  mounted=$root$x_socket
  bash scripts/bare-root.sh enter "$root" env DISPLAY="$DISPLAY" sh /tmp/archive-test/run.sh ||
    fail "in the root (above)"
  umount "$mounted" && mounted=""
  rm -f "$root$x_socket"

  first=$(ls -U "$root/opt/btrx-drums/sets" | head -n 1)
  [ "$(cat "$root/tmp/archive-test/out.txt")" = "$(printf '/opt/btrx-drums/sets/%s/red.wav\r' "$first")" ] ||
    fail "the virtual kit printed: $(cat -A "$root/tmp/archive-test/out.txt")"
  # SDL's disk output is 32-bit float stereo: the strike is heard as samples well above silence.
  heard=$(od -A n -v -t f4 -w4 "$root/tmp/archive-test/strike.raw" 2>/dev/null |
    awk '$1 > 0.01 || $1 < -0.01 { n++ } END { print n + 0 }')
  [ "$heard" -gt 0 ] || fail "the strike was not heard (no sample above -40 dBFS in the output)"
  written=$(cd "$root" && find . -xdev -newer tmp/archive-test/since \( -type f -o -type l \) \
    ! -path './tmp/archive-test/*' ! -path './opt/btrx-drums/*' ! -path ./etc/resolv.conf \
    ! -path './var/cache/fontconfig/*' ! -path './root/.cache/fontconfig/*' | sort)
  [ -z "$written" ] || fail "written outside the folder: $(echo $written)"
  echo "$suite: every library of $(cat "$root/tmp/archive-test/elves.txt") ELF files found; $heard samples of the strike heard; check: $(tail -n 1 "$root/tmp/archive-test/check.txt"); $(($(date +%s) - started)) s"
done
[ $failures -eq 0 ] && echo "the archive runs in bare $* roots"
exit $((failures > 0))
