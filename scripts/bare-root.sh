#!/usr/bin/env bash
# A bare Debian root (bookworm unless told) without systemd (what a container image gives), to
# show that the suite needs no running system services: no systemd, no logind, no session bus of
# the machine.
# Run as root, with the root's folder outside the clone:
#
#   bash scripts/bare-root.sh make ROOT [SUITE]    debootstrap (minbase) from apt's own mirror, of
#                                                  bookworm or the Debian release SUITE names
#   bash scripts/bare-root.sh copy ROOT            a clone of this checkout's HEAD into ROOT/src
#   bash scripts/bare-root.sh enter ROOT [CMD...]  CMD (default: a shell) in ROOT, with /proc,
#                                                  /sys, /dev and /dev/pts mounted for its time,
#                                                  in an environment of HOME, TERM and PATH alone
#                                                  (no locale: the suite sets what it needs)
#
# For example, CI's run in the root:
#   bash scripts/bare-root.sh enter ROOT bash -c 'cd /src && CI=true bash .ci/run'
# The mirror is the one this machine's apt uses (its sources list), so nothing else is reached.
set -euo pipefail
what=${1:?make, copy or enter}
root=${2:?the root folder}
shift 2

mirror() {  # the first Debian archive (not the security one) named in apt's sources
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && cat "$f"
  done | awk '!url && /^deb / && $2 !~ /security/ { url = $2 }
              !url && /^URIs:/ && $2 !~ /security/ { url = $2 }
              END { print url }'
}

case $what in
make)
  command -v debootstrap >/dev/null ||
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
  url=$(mirror)
  [ -n "$url" ] || { echo "no Debian mirror in apt's sources" >&2; exit 1; }
  suite=${1:-bookworm}
  debootstrap --variant=minbase "$suite" "$root" "$url"
  # apt in the root reads the same mirror, with sources for the Windows libraries' build.
  printf 'deb %s %s main\ndeb-src %s %s main\n' "$url" "$suite" "$url" "$suite" \
    >"$root/etc/apt/sources.list"
  ;;
copy)
  src=$(cd "$(dirname "$0")/.." && pwd)
  rm -rf "$root/src"
  git clone -q --no-hardlinks "$src" "$root/src"
  ;;
enter)
  [ -d "$root/etc" ] || { echo "$root is no root made by 'make'" >&2; exit 1; }
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mounted=()
  leave() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" || true; done
  }
  trap leave EXIT
  for m in proc sys dev dev/pts; do
    mkdir -p "$root/$m"
    case $m in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sys "$root/sys" ;;
      # Private, so that what is mounted below it stays out of the machine's own /dev.
      dev) mount --bind /dev "$root/dev" && mount --make-private "$root/dev" ;;
      dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
    esac
    mounted+=("$root/$m")
  done
  # /dev/shm and /run as a fresh system has them, empty: no systemd, no logind, no session bus.
  mkdir -p "$root/dev/shm" "$root/run"
  mount -t tmpfs shm "$root/dev/shm" && mounted+=("$root/dev/shm")
  mount -t tmpfs run "$root/run" && mounted+=("$root/run")
  [ $# -gt 0 ] || set -- bash
  status=0
  env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" "$@" || status=$?
  exit $status
  ;;
*)
  echo "usage: $0 make|copy|enter ROOT [CMD...]" >&2
  exit 2
  ;;
esac
