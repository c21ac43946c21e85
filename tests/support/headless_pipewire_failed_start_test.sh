#!/usr/bin/env bash
# A private PipeWire that cannot come up ends its start with the sign that was missing and leaves
# nothing running. Each case puts a stand-in for one server first in PATH; where the stand-in
# never answers, the wait is cut short (the cases are about what follows it): to 3 s where only
# the silent server's own wait can end, and to 20 s where the real servers started beside the
# stand-in must be up before it (so that a busy machine's slow start is not what is reported).
#   headless_pipewire_failed_start_test.sh HEADLESS_PIPEWIRE_SCRIPT
set -uo pipefail
script=${1:?the headless-pipewire.sh to start}
work=$(mktemp -d)
trap 'bash "$script" stop "$work/pw" 2>/dev/null; rm -rf "$work"' EXIT

# stand_in CASE PROGRAM BODY: PROGRAM in CASE's folder notes its process id and runs BODY.
stand_in() {
  mkdir -p "$work/$1"
  printf '#!/bin/bash\necho $$ >>"%s"\n%s\n' "$work/pids" "$3" >"$work/$1/$2"
  chmod +x "$work/$1/$2"
}
stand_in daemon-ends pipewire 'exit 1'
stand_in daemon-silent pipewire 'exec sleep 600'
stand_in wireplumber-silent wireplumber 'exec sleep 600'

failures=0
# case_of CASE WAIT CAUSE: starts with CASE's stand-in and a wait of WAIT seconds; the start must
# fail saying CAUSE, and neither the stand-in nor the real servers it started may still run.
case_of() {
  local name=$1 wait=$2 cause=$3 out status=0
  : >"$work/pids"
  out=$(PATH="$work/$name:$PATH" BTRX_PIPEWIRE_WAIT=$wait bash "$script" start "$work/pw" 2>&1) ||
    status=$?
  local left="" pid state
  for pid in $(cat "$work/pids" "$work/pw/pipewire.pid" "$work/pw/wireplumber.pid" \
                 "$work/pw/pulse.pid" 2>/dev/null); do
    # (one that ended but was not yet waited for by its new parent has the state Z)
    state=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    state=${state##*) }
    [ "${state:0:1}" = Z ] || left+=" $pid ($(ps -o comm= -p "$pid"))"
  done
  if [ $status -eq 0 ]; then
    echo "FAIL: $name: the start passed: $out" >&2
    failures=$((failures + 1))
  elif [[ $out != *"$cause"* ]]; then
    echo "FAIL: $name: the report does not say \"$cause\": $out" >&2
    failures=$((failures + 1))
  elif [ -n "$left" ]; then
    echo "FAIL: $name: still running:$left" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: the start failed saying \"$cause\""
  fi
  bash "$script" stop "$work/pw"
  rm -rf "$work/pw"
}
case_of daemon-ends 3 "the PipeWire daemon ended at its start"
case_of daemon-silent 3 "the PipeWire daemon did not answer on its socket in 3 s"
case_of wireplumber-silent 20 "no WirePlumber among the daemon's clients in 20 s"
[ $failures -eq 0 ]
