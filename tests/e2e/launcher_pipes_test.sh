#!/usr/bin/env bash
# A caller that captures scripts/kivlode's output gets it, and gets its end
# as soon as the run is over, also when the run is the first Wine process of
# the prefix: the prefix's own processes started with it (wineserver,
# services, the desktop process, the bubble host) outlive the run and must
# hold none of the caller's descriptors. Each case starts with no Wine
# process in the prefix (a prefix of the test's own).
set -uo pipefail
root=$1 exe=$2 prefix=$3
export KIVLODE_EXE=$exe KIVLODE_PREFIX=$prefix WINEPREFIX=$prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
stop_prefix() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_prefix EXIT
cd "$root" || exit 1

server_running() {
  local pid
  for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" && return 0
  done
  return 1
}

# What the program reported last, with its time: whether a run that failed
# got as far as the program.
log_end() {
  find "$prefix/drive_c/users" -name kivlode.log -exec tail -n 3 {} + 2>/dev/null
}

# Set the prefix up once, so that every case below meets a ready prefix
# with no process running: the start that the launcher hands to Wine alone.
KIVLODE_GPS=file:samples/walk.nmea,rate=8 scripts/kivlode -GETLOC </dev/null >/dev/null 2>&1
stop_prefix

track=file:samples/walk.nmea,rate=8
# name | with a display | arguments | captured streams | exit code | a line expected | the source, when not the track
cases=(
  "output|yes|-GETLOC|out|1|kivLODE data recorded!"
  "output and errors|yes|-GETLOC|both|1|kivLODE data recorded!"
  "errors of a run whose source cannot be used|no|record|both|2|no file $root/samples/no-such.nmea|file:samples/no-such.nmea"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name display arguments streams code expected source <<<"$case"
  stop_prefix
  if server_running; then
    fail "$name: the prefix's server did not stop"
    continue
  fi
  environment=()
  [ "$display" = yes ] || environment+=(-u DISPLAY)
  environment+=(KIVLODE_GPS="${source:-$track}")
  # timeout: a pipe held by a process of the prefix would otherwise keep
  # this test waiting for as long as that process lives.
  if [ "$streams" = both ]; then
    out=$(timeout 120 env "${environment[@]}" scripts/kivlode $arguments </dev/null 2>&1)
  else
    out=$(timeout 120 env "${environment[@]}" scripts/kivlode $arguments </dev/null 2>/dev/null)
  fi
  status=$?
  # The bubble host keeps a bubble up for 15 s with a display and the
  # server outlives its last process: still running, they did not delay us.
  held=no
  [ "$display" = yes ] && ! server_running && held=yes
  [ $status -ne 124 ] || { fail "$name: the captured output never reached its end"; continue; }
  [ $status -eq "$code" ] || fail "$name: exit code $status, not $code (output: $out; the program's log ends: $(log_end))"
  grep -qF -- "$expected" <<<"$out" || fail "$name: no '$expected' in: $out"
  [ $held = no ] || fail "$name: the output ended only after the prefix's processes had"
done

[ $failures -eq 0 ] && echo "launcher pipes: all checks held"
exit $((failures > 0))
