#!/usr/bin/env bash
# Installs the build into a temporary folder, moves that folder elsewhere, and starts the installed
# virtual kit from yet another folder: it must find the demo sets beside itself and print the
# first one's line.   usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1
build=$2
[ -n "${DISPLAY:-}" ] || { echo "needs the test X server (DISPLAY)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/installed" >/dev/null
for file in btrx-drums btrx-drums-virtual btrx-drums-sets; do
  [ -x "$work/installed/$file" ] || { echo "FAIL: $file not installed"; exit 1; }
done
sets=$(find "$work/installed/sets" -name red.wav | wc -l)
[ "$sets" -ge 1 ] || { echo "FAIL: no demo set with a red.wav installed"; exit 1; }

# Anywhere it is copied to, it runs.
mv "$work/installed" "$work/moved"
mkdir "$work/cwd"
# The sets tool checks the sets beside itself: the demo sets all play.
(cd "$work/cwd" && "$work/moved/btrx-drums-sets" check >"$work/check.txt" 2>&1) ||
  { echo "FAIL: the installed btrx-drums-sets check ended with status $?"; cat "$work/check.txt"; exit 1; }
# Driven step by step: the close is acted on once the player is up (timeout only ends a run that
# is already failing).
status=0
(cd "$work/cwd" && printf 'close\n' |
  SDL_AUDIODRIVER=dummy timeout 60 "$work/moved/btrx-drums-virtual" --controller "Test Kit" \
    --script - >"$work/out.txt" 2>"$work/err.txt") || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; cat "$work/err.txt"; exit 1; }

first=$(ls -U "$work/moved/sets" | head -n 1)
expected=$(printf '%s/moved/sets/%s/red.wav\r\n_' "$work" "$first")
# Command substitution drops trailing newlines: compare with a marker after the bytes.
if [ "$(cat "$work/out.txt"; printf _)" != "$expected" ]; then
  printf 'FAIL: printed %q, expected %q\n' "$(cat "$work/out.txt")" "${expected%_}"
  exit 1
fi
echo "1 passed, 0 failed"
