#!/usr/bin/env bash
# A set named in Japanese (outside every ANSI code page but Japan's), made by btrx-drums-sets.exe
# from a 24-bit FLAC file in a folder named outside ASCII, passes `check`, and is listed and heard
# through btrx-drums-virtual.exe: both under wine on the test X server (DISPLAY), the sound
# written by SDL's disk audio driver and measured by btrx-probe.
#   bash kit_wine.sh BIN_DIR PROBE
set -euo pipefail
bin=$1
probe_exe=$2
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

app=$work/app
mkdir -p "$app/sets" "$work/Ударные"
cp "$bin/btrx-drums-virtual.exe" "$bin/btrx-drums-sets.exe" "$app/"
sox -n -r 48000 -b 24 -c 1 "$work/Ударные/snare.flac" synth 0.4 sine 500 gain -6

# Into the sets folder beside the tool, where the player finds it.
set_name="ドラム キット"
pads=()
for pad in blue green red yellow bass orange; do pads+=(--$pad "Ударные/snare.flac"); done
status=0
(cd "$work" && "$wine" "$app/btrx-drums-sets.exe" make "$set_name" "${pads[@]}" \
  >"$work/made" 2>&1) || status=$?
[ "$status" = 0 ] || fail "make: exit status $status: $(cat "$work/made")"
grep -q "^red.wav <- Ударные/snare.flac: FLAC" "$work/made" || fail "make said: $(cat "$work/made")"
status=0
"$wine" "$app/btrx-drums-sets.exe" check >"$work/checked" 2>&1 || status=$?
[ "$status" = 0 ] || fail "check: exit status $status: $(cat "$work/checked")"
grep -q "^$set_name: 6 of 6 pads play" "$work/checked" || fail "check said: $(cat "$work/checked")"

# Red struck on the virtual kit, driven step by step through a FIFO: the made voice is heard; the
# window is closed once it has been.
mkfifo "$work/steps"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
  "$wine" "$app/btrx-drums-virtual.exe" --controller "Virtual Kit" --script - <"$work/steps" \
  >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/steps"
echo "hit 2" >&3
# Each look is at a copy: the player's own open of the file keeps programs under wine from reading
# it.
level=0
for _ in $(seq 60); do
  cp "$work/audio.raw" "$work/so-far.raw" 2>/dev/null || true
  level=$(timeout 120 "$wine" "$probe_exe" level "$work/so-far.raw" 500) || level=0
  awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' && break
  sleep 0.1
done
awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' || fail "500 Hz never heard while the player ran"
echo close >&3
exec 3>&-
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the player did not end"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the player's exit status $status: $(cat "$work/err")"
grep -qF "$set_name\\red.wav" "$work/out" || fail "the player loaded: $(cat "$work/out")"
level=$(timeout 120 "$wine" "$probe_exe" level "$work/audio.raw" 500)
awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' || fail "500 Hz at $level"
echo "the made set's red voice heard at $level"
