#!/usr/bin/env bash
# The import of a downloaded kit, timed beside tar. A kit of 120 sound files (150 MB: eight drums
# of fifteen layers each, 2.2 s of 24-bit stereo noise bursts at 96 kHz, made here with sox) is
# packed as a .tar.gz twice, once as a Hydrogen kit (a drumkit.xml names its layers) and once as a
# pack of one-shots named after their drums. Each is imported by `btrx-drums-sets make` and
# unpacked by `tar -xzf`, in turn, five times; then the one-shots are imported from a folder.
# Prints the medians, the ratio to tar, and the import's peak resident memory. A benchmark: it
# prints its figures and judges nothing.
#   bash bench/sets_tool/import-kit.sh [BUILD_FOLDER]     (default: build; needs sox, GNU time)
set -euo pipefail
build=${1:-build}
tool=$(cd "$build/bin" && pwd)/btrx-drums-sets
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is needed (apt-get install sox)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is needed (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

drums=("Kick" "Snare" "HiHat Closed" "HiHat Open" "Crash" "Ride" "Tom Hi" "Tom Floor")
hydrogen_names=("Kick" "Snare" "Hi-Hat Closed" "Hi-Hat Open" "Crash" "Ride" "Tom High" "Floor Tom")
mkdir -p "$work/Pack" "$work/Layered"
xml="$work/Layered/drumkit.xml"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<drumkit_info>\n <name>Layered</name>\n <instrumentList>\n' >"$xml"
n=0
for d in "${!drums[@]}"; do
  printf '  <instrument><id>%d</id><name>%s</name><volume>1</volume><gain>1</gain>\n' \
    "$d" "${hydrogen_names[$d]}" >>"$xml"
  for layer in $(seq 1 15); do
    n=$((n + 1))
    volume=$(awk -v l="$layer" 'BEGIN { printf "%.3f", 0.05 + 0.06 * l }')
    sox -n -r 96000 -c 2 -b 24 "$work/Pack/${drums[$d]} $(printf %02d "$layer").wav" \
      synth 2.2 pinknoise vol "$volume" fade q 0.002 2.2 2.0
    cp "$work/Pack/${drums[$d]} $(printf %02d "$layer").wav" "$work/Layered/take_$(printf %03d $n).wav"
    printf '   <layer><filename>take_%03d.wav</filename><min>%s</min><max>%s</max><gain>1</gain></layer>\n' \
      "$n" "$(awk -v l="$layer" 'BEGIN { printf "%.4f", (l - 1) / 15 }')" \
      "$(awk -v l="$layer" 'BEGIN { printf "%.4f", l / 15 }')" >>"$xml"
  done
  printf '  </instrument>\n' >>"$xml"
done
printf ' </instrumentList>\n</drumkit_info>\n' >>"$xml"
# The pack also has percussion that no pad plays: 130 files in all.
for i in $(seq 1 10); do
  sox -n -r 96000 -c 2 -b 24 "$work/Pack/Shaker $(printf %02d "$i").wav" synth 0.5 whitenoise vol 0.3
done
(cd "$work" && tar -czf Pack.tar.gz Pack && tar -czf Layered.tar.gz Layered)
echo "kit: $n files, $(du -sm "$work/Pack" | cut -f1) MB of sound;" \
  "archives $(du -m "$work/Pack.tar.gz" | cut -f1) MB and $(du -m "$work/Layered.tar.gz" | cut -f1) MB"

# One timed run: "seconds peak-kilobytes".
timed() { /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true; cat "$work/time"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

compare() {  # compare NAME ARCHIVE
  local name=$1 archive=$2 i
  : >"$work/tar.times"
  : >"$work/import.times"
  : >"$work/import.rss"
  for i in 1 2 3 4 5; do
    rm -rf "$work/unpacked" "$work/sets"
    mkdir -p "$work/unpacked" "$work/sets"
    timed tar -xzf "$archive" -C "$work/unpacked" | cut -d' ' -f1 >>"$work/tar.times"
    read -r secs rss < <(timed "$tool" make Bench --from "$archive" --sets "$work/sets")
    echo "$secs" >>"$work/import.times"
    echo "$rss" >>"$work/import.rss"
  done
  [ -d "$work/sets/Bench" ] || { echo "$name: the import made no set" >&2; exit 1; }
  local tar_s import_s
  tar_s=$(median <"$work/tar.times")
  import_s=$(median <"$work/import.times")
  printf '%-34s import %6.2f s   tar -xzf %6.2f s   ratio %.2f   import peak RSS %d MB\n' \
    "$name" "$import_s" "$tar_s" "$(awk -v a="$import_s" -v b="$tar_s" 'BEGIN { print a / b }')" \
    "$(($(sort -n "$work/import.rss" | tail -n1) / 1024))"
}

compare "Hydrogen kit (.tar.gz)" "$work/Layered.tar.gz"
compare "one-shots (.tar.gz)" "$work/Pack.tar.gz"

: >"$work/folder.times"
for i in 1 2 3 4 5; do
  rm -rf "$work/sets"
  mkdir -p "$work/sets"
  timed "$tool" make Bench --from "$work/Pack" --sets "$work/sets" | cut -d' ' -f1 >>"$work/folder.times"
done
printf '%-34s import %6.2f s (median of 5)\n' "one-shots (folder of $((n + 10)) files)" \
  "$(median <"$work/folder.times")"
