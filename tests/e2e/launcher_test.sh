#!/usr/bin/env bash
# scripts/kivlode in a prefix of its own: -GETLOC without a display records
# and prints the bubble, with exit code 1, also two at once in a new prefix,
# which is set up once; with a display the guidance window
# runs in a virtual desktop of the device screen and Exit gives 0. Both
# screen settings set the prefix's dpi. A WINEPREFIX of the caller's is
# never used or created.
set -uo pipefail
root=$1 exe=$2 prefix=$3
decoy=$prefix-decoy
rm -rf "$decoy"
export KIVLODE_EXE=$exe KIVLODE_PREFIX=$prefix WINEPREFIX=$decoy
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() { WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap cleanup EXIT

track=samples/walk.nmea  # relative: the launcher resolves it from here
cd "$root" || exit 1

# Two at once, the first use of a new prefix: a key pressed twice.
cleanup
rm -rf "$prefix"
runs=$(mktemp -d)
for run in first second; do
  (
    env -u DISPLAY KIVLODE_GPS="file:$track,rate=4" scripts/kivlode -GETLOC >"$runs/$run.out" 2>&1
    echo $? >"$runs/$run.status"
  ) &
done
wait
for run in first second; do
  out=$(cat "$runs/$run.out")
  status=$(cat "$runs/$run.status")
  [ "$status" -eq 1 ] || fail "$run -GETLOC exit code $status, not 1"
  grep -qx 'kivLODE data recorded!' <<<"$out" || fail "$run: no recorded title in: $out"
  # Any fix of the six seconds parked (1.5 s at rate 4): a run that wakes on
  # its time-out slice, the shared event taken by the other, records the fix
  # it finds then.
  grep -qx '  Time: 9:41:5[4-9] UTC' <<<"$out" || fail "$run: no parked fix time in: $out"
  grep -qx '  Lat: 46.521380' <<<"$out" || fail "$run: no latitude in: $out"
done
set_ups=$(cat "$runs"/*.out | grep -c 'setting up the Wine prefix')
[ "$set_ups" -eq 1 ] || fail "the prefix was set up $set_ups times, not once"
rm -rf "$runs"

# With a display the program runs in the virtual desktop: the exit code must
# still be the program's.
KIVLODE_GPS="file:$track,rate=8" scripts/kivlode -GETLOC </dev/null >/dev/null 2>&1
status=$?
[ $status -eq 1 ] || fail "-GETLOC in the virtual desktop: exit code $status, not 1"
timeout 60 env WINEPREFIX="$prefix" wineserver -w </dev/null >/dev/null 2>&1

for screen in qvga:240x320:60 vga:480x640:c0; do
  IFS=: read -r name size dpi <<<"$screen"
  KIVLODE_SCREEN=$name KIVLODE_GPS=gpsd://127.0.0.1:9 scripts/kivlode </dev/null >/dev/null 2>&1 &
  launcher=$!
  desktop='' window=''
  for _ in $(seq 200); do
    # The launcher names Wine's desktop as the program, with its class.
    desktop=$(xdotool search --class '^kivLODE$' 2>/dev/null | head -1)
    window=$(xdotool search --name '^kivLODE$' 2>/dev/null | grep -vx "${desktop:-none}" | head -1)
    [ -n "$desktop" ] && [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$desktop" ] || [ -z "$window" ]; then
    fail "$name: no guidance window in a virtual desktop"
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1
    wait "$launcher"
    continue
  fi
  sleep 1
  geometry=$(xdotool getwindowgeometry "$desktop" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "$size" ] || fail "$name: desktop is $geometry, not $size"
  # Exit, the left soft key, at the bottom of the screen.
  height=${size#*x}
  xdotool mousemove --window "$desktop" 30 $((height - height / 25)) click 1
  waited=0
  while kill -0 "$launcher" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$launcher" 2>/dev/null; then
    fail "$name: Exit did not end the program"
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1
    wait "$launcher"
  else
    wait "$launcher"
    status=$?
    [ $status -eq 0 ] || fail "$name: guidance exit code $status, not 0"
  fi
  grep -qi "^\"LogPixels\"=dword:000000$dpi" "$prefix/user.reg" 2>/dev/null ||
    WINEPREFIX=$prefix wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels </dev/null 2>/dev/null | grep -qi "0x$dpi" ||
    fail "$name: LogPixels is not 0x$dpi"
  # Let the prefix wind down, desktop and all, before the next screen.
  timeout 60 env WINEPREFIX="$prefix" wineserver -w </dev/null >/dev/null 2>&1
done

[ -e "$decoy" ] && fail "the launcher used WINEPREFIX: $decoy exists"

[ $failures -eq 0 ] && echo "launcher: all checks held"
exit $((failures > 0))
