#!/usr/bin/env bash
# End-to-end tests of the Windows program: the real executables under wine on the test X server
# (DISPLAY, with a window manager) in the prepared wine prefix (WINEPREFIX), looked at by
# btrx-probe, driven by xdotool.
#   end_to_end.sh CASE BIN_DIR PROBE
# Each case copies the executables into a temporary folder of its own, with the sets it needs.
set -euo pipefail
case_name=$1
bin=$2
probe_exe=$3
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all

support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d)
pid=""
recorder=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null || true
  [ -d "$work/pw" ] && bash "$support/headless-pipewire.sh" stop "$work/pw"
  rm -rf "$work"
}
trap cleanup EXIT
app=$work/app
mkdir -p "$app"
cp "$bin/btrx-drums.exe" "$bin/btrx-drums-virtual.exe" "$app/"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
probe() { timeout 120 "$wine" "$probe_exe" "$@"; }
tone() { mkdir -p "$(dirname "$1")" && probe tone "$1" "$2"; }

# The player in the background, its standard output in $work/out.
start() {
  "$wine" "$app/$1" "${@:2}" >"$work/out" 2>"$work/err" &
  pid=$!
}
# The virtual kit in the background driven step by step: its standard input is the FIFO
# $work/steps, which this script holds open on descriptor 3 until end_steps; step writes lines.
start_steps() {
  rm -f "$work/steps"
  mkfifo "$work/steps"
  "$wine" "$app/$1" "${@:2}" --script - <"$work/steps" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/steps"
}
step() { printf '%s\n' "$@" >&3; }
end_steps() { exec 3>&-; }
# Waits until the file of SDL's disk driver holds the tone HZ (sixty looks at most). Each look
# is at a copy: the player's own open of the file keeps programs under wine from reading it.
wait_heard() {
  local level
  for _ in $(seq 60); do
    cp "$work/audio.raw" "$work/so-far.raw" 2>/dev/null || true
    level=$(probe level "$work/so-far.raw" "$1") || level=0  # no output written yet
    awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' && return 0
    sleep 0.1
  done
  fail "tone $1 Hz never heard, at $level"
}
# Waits for the player to end (a minute at most) and checks that its exit status is 0.
ends_with_status_0() {
  local s=0
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1: the player did not end"
  wait "$pid" || s=$?
  pid=""
  [ "$s" = 0 ] || fail "$1: exit status $s"
}
# The X window of a top-level window with that exact title.
xwindow() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | tail -n1; }
activate() {
  local w
  w=$(xwindow "$1")
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
}
press() {  # press TITLE KEY...: activate the window and type
  activate "$1"
  xdotool key --delay 100 "${@:2}"
}
# strike TITLE KEY: activate the window and hold the key down for a tenth of a second, so that a
# pad scan sees it down.
strike() {
  activate "$1"
  xdotool keydown "$2" sleep 0.1 keyup "$2" sleep 0.2
}
# Waits until standard output holds that many lines.
wait_lines() {
  for _ in $(seq 600); do
    [ "$(grep -c $'\r$' "$work/out" 2>/dev/null || true)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 lines on standard output, got: $(od -c "$work/out" | head)"
}
# The line the player writes for a set: the voice path of red, Windows style, then CR LF.
line_of() { printf 'Z:%s\\sets\\%s\\red.wav\r\n' "$app" "$1"; }

case "$case_name" in
  no-controller)
    # The real player: wine shows it no joystick.
    mkdir -p "$app/sets/Rock"
    SDL_AUDIODRIVER=dummy start btrx-drums.exe
    box=$(probe window "Batterix Drums" "#32770")
    grep -qx "No joystick found!" <<<"$box" || fail "box: $box"
    press "Batterix Drums" Return
    ends_with_status_0 "$case_name"
    [ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
    ;;

  no-sets)
    SDL_AUDIODRIVER=dummy start btrx-drums-virtual.exe --controller "Virtual Kit"
    box=$(probe window "Batterix Drums" "#32770")
    grep -qx 'There is no directory called "sets"' <<<"$box" || fail "box: $box"
    [ "$(probe items "BTRX Drums" 0)" = "Virtual Kit" ] || fail "controller list"
    press "Batterix Drums" Return
    ends_with_status_0 "$case_name"
    [ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
    ;;

  window)
    # The window as it asks to be, the kit picture on its canvas, Alt+F4 ends with status 0.
    mkdir -p "$app/sets/Rock"
    SDL_AUDIODRIVER=dummy start btrx-drums-virtual.exe --controller "Virtual Kit"
    rect=$(probe window "BTRX Drums" BtrxDrumsWindow)
    [ "$rect" = "40 40 270 458" ] || fail "window rectangle: $rect"
    wait_lines 1
    probe canvas "BTRX Drums" || fail "canvas"
    [ -n "${BTRX_WINDOW_PICTURE:-}" ] &&
      /usr/bin/import -window root -crop 274x462+38+38 +repage "$BTRX_WINDOW_PICTURE"
    press "BTRX Drums" alt+F4
    ends_with_status_0 "$case_name"
    ;;

  keyboard)
    # Tab to the set list, Down chooses the next set: its line follows the first, byte for byte.
    for set in Alpha Beta; do tone "$app/sets/$set/red.wav" 500; done
    SDL_AUDIODRIVER=dummy start btrx-drums-virtual.exe --controller "Virtual Kit" --keys
    wait_lines 1
    mapfile -t sets < <(probe items "BTRX Drums" 1)
    [ "${#sets[@]}" = 2 ] || fail "set list: ${sets[*]}"
    press "BTRX Drums" Tab Down
    wait_lines 2
    press "BTRX Drums" alt+F4
    ends_with_status_0 "$case_name"
    expected=$work/expected
    { line_of "${sets[0]}"; line_of "${sets[1]}"; } >"$expected"
    cmp "$expected" "$work/out" || fail "lines: $(od -c "$work/out")"
    ;;

  sounds)
    # Each row: a set folder, its one voice file, that voice's tone. Blue (which the set lacks) is
    # struck, then red: the red tone is heard, and nothing at blue's (struck before red, it would
    # be in the output by the time red is). The window is closed once red has been heard.
    while read -r folder file hz; do
      rm -rf "$app/sets" "$work/audio.raw"
      tone "$app/sets/$folder/$file" "$hz"
      SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
        start_steps btrx-drums-virtual.exe --controller "Virtual Kit"
      step "hit 0" "hit 2"
      listed=$(probe items "BTRX Drums" 1)
      [ "$listed" = "$folder" ] || fail "$folder: set list: $listed"
      wait_heard "$hz"
      step close
      end_steps
      ends_with_status_0 "$folder"
      line_of "$folder" | cmp - "$work/out" || fail "$folder: line $(od -c "$work/out")"
      level=$(probe level "$work/audio.raw" "$hz")
      awk -v l="$level" 'BEGIN { exit !(l > 0.2) }' || fail "$folder: tone $hz Hz at $level"
      other=$(probe level "$work/audio.raw" 700)
      awk -v l="$other" 'BEGIN { exit !(l < 0.05) }' || fail "$folder: 700 Hz at $other"
      echo "$folder/$file: $hz Hz at $level"
    done <<'ROWS'
Tones red.wav 500
Mixed Red.WAV 900
Bätterie red.wav 1100
ROWS
    ;;

  wasapi)
    # The native WASAPI output, through wine's PulseAudio driver, on a private headless PipeWire
    # whose null sink is recorded: the output is chosen and plays; a strike of red on the virtual
    # kit is heard; the daemon killed mid-run leaves the player running, and Alt+F4 ends it.
    bash "$support/headless-pipewire.sh" start "$work/pw"
    export XDG_RUNTIME_DIR=$work/pw/runtime PULSE_SERVER=unix:$work/pw/runtime/pulse/native
    unset SDL_AUDIODRIVER
    pw-record --target btrx-null-sink -P '{ stream.capture.sink = true }' --format f32 \
      --rate 48000 --channels 2 "$work/sink.wav" 2>/dev/null &
    recorder=$!
    linked() { [[ "$(pw-link -l 2>/dev/null)" == *pw-record:input_FL* ]]; }
    for _ in $(seq 100); do linked && break; sleep 0.1; done
    linked || fail "the recorder never joined the sink"
    # The facility on its own first: WASAPI is chosen at once, and its thread mixes.
    tone "$work/probe.wav" 700
    mapfile -t chosen < <(probe output "$work/probe.wav")
    [ "${chosen[0]:-}" = wasapi ] || fail "output: ${chosen[*]}"
    [[ "${chosen[1]}" == "wasapi: open ["*"ms]" ]] || fail "trail: ${chosen[1]}"
    [[ "${chosen[2]:-}" == callbacks=* ]] || fail "the output's thread did not mix on: ${chosen[*]}"
    echo "probe: ${chosen[*]}"
    tone "$app/sets/Tones/red.wav" 500
    start btrx-drums-virtual.exe --controller "Virtual Kit" --keys
    wait_lines 1
    for _ in 1 2 3; do strike "BTRX Drums" 3; done
    # heard HZ: the recording so far holds the tone (the samples after the WAV header).
    heard() {
      local offset level
      offset=$(grep -obUa data "$work/sink.wav" | head -n1 | cut -d: -f1)
      tail -c +$((offset + 9)) "$work/sink.wav" >"$work/sink.raw"
      level=$(probe level "$work/sink.raw" "$1")
      echo "$1 Hz at $level"
      awk -v l="$level" 'BEGIN { exit !(l > 0.2) }'
    }
    for _ in $(seq 100); do heard 500 >/dev/null && break; sleep 0.1; done
    for hz in 700 500; do heard "$hz" || fail "tone $(heard "$hz")"; done
    kill -INT "$recorder"
    wait "$recorder" || true
    recorder=""
    # The daemon gone, a strike plays into nothing; the player runs on and ends as asked.
    daemon=$(cat "$work/pw/pipewire.pid")
    kill -KILL "$daemon"
    for _ in $(seq 100); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
    strike "BTRX Drums" 3
    kill -0 "$pid" 2>/dev/null || fail "the player ended with the daemon"
    press "BTRX Drums" alt+F4
    ends_with_status_0 "$case_name"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
