#!/usr/bin/env bash
# btrx-drums-sets.exe interrupted under wine while it makes a set: wine hands a SIGINT to the
# console's control handlers as Ctrl+C (CTRL_C_EVENT), as Windows does for Ctrl+C in a console
# window. The tool says so, ends with status 130 and leaves nothing behind: its temporary folder
# is made beside the sets folder, and removed. Killed outright instead, it leaves nothing in the
# sets folder, and the next make removes what it left beside it.
#   bash interrupt_wine.sh <btrx-drums-sets.exe>
set -euo pipefail
tool=$1
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=""

# A minute of 24-bit stereo FLAC for every pad: the making is still under way when the stop comes.
sox -n -r 48000 -b 24 -c 2 "$work/long.flac" synth 60 sine 440 gain -6
mkdir "$work/sets"
args=(make New --sets "$work/sets")
for pad in blue green red yellow bass orange; do args+=(--$pad "$work/long.flac"); done

# The temporary folder shows that the making has begun.
begun() { compgen -G "$work/.btrx-drums-sets-*" >/dev/null || [ -n "$(ls -A "$work/sets")" ]; }
# Starts the making in the background (its process $pid) and waits until it has begun; `what`
# names the making in the failure.
start_making() {
  local what=$1
  "$wine" "$tool" "${args[@]}" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 600); do
    begun && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  begun || { echo "$what did not begin"; cat "$work/err"; exit 1; }
}
start_making "the making"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=""
fail=0
[ "$status" -eq 130 ] || { echo "exit status $status, not 130"; fail=1; }
grep -q "interrupted; no set made" "$work/err" || { echo "no word of the interruption"; fail=1; }
left=$(ls -A "$work/sets")
[ -z "$left" ] || { echo "left in the sets folder: $left"; fail=1; }
beside=$(cd "$work" && compgen -G ".btrx-drums-sets-*" || true)
[ -z "$beside" ] || { echo "left beside the sets folder: $beside"; fail=1; }
[ "$fail" -eq 0 ] || { cat "$work/err"; exit 1; }

# Killed outright (the process ends without a word): nothing in the sets folder, and the next
# make removes what was left beside it.
start_making "the second making"
kill -KILL "$pid"
wait "$pid" || true
pid=""
left=$(ls -A "$work/sets")
[ -z "$left" ] || { echo "a killed make left in the sets folder: $left"; exit 1; }
compgen -G "$work/.btrx-drums-sets-*" >/dev/null || { echo "the killed make left nothing"; exit 1; }
sox -n -r 44100 -b 16 -c 1 "$work/short.wav" synth 0.1 sine 440
status=0
"$wine" "$tool" make Quick --red "$work/short.wav" --sets "$work/sets" >"$work/out" 2>"$work/err" ||
  status=$?
[ "$status" -eq 0 ] || { echo "the next make: exit status $status"; cat "$work/err"; exit 1; }
beside=$(cd "$work" && compgen -G ".btrx-drums-sets-*" || true)
[ -z "$beside" ] || { echo "left beside the sets folder after the next make: $beside"; exit 1; }
echo "interrupted and killed with nothing left behind"
