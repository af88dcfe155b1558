#!/usr/bin/env bash
# A recorded destination outlives the ways a Wine server ends: the end of
# the run, SIGTERM, a normal shutdown. A run killed before it stores, and a
# server killed outright, leave a whole record behind: the previous one or
# the new one, never a mixture.
# Usage: durability_test.sh PROBE.exe PREFIX_DIR
set -uo pipefail
probe=${1:?usage: durability_test.sh PROBE.exe PREFIX_DIR}
export WINEPREFIX=${2:?usage: durability_test.sh PROBE.exe PREFIX_DIR}
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }

# Every process of this prefix, by pid: its environment names the prefix.
prefix_pids() {
  local dir
  for dir in /proc/[0-9]*; do
    tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${dir#/proc/}"
  done 2>/dev/null
}
server_pid() {
  local pid
  for pid in $(prefix_pids); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q '^/[^ ]*wineserver' && echo "$pid"
  done
}
wait_until_gone() {  # pids...
  local pid _
  for _ in $(seq 150); do
    local alive=
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && return 0
    sleep 0.2
  done
  return 1
}
# What a killed server leaves behind (winedevice.exe spins): end it by pid.
kill_orphans() {
  local pids
  pids=$(prefix_pids)
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  wait_until_gone $pids || true
}
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1
  kill_orphans
}
errors=$(mktemp)
trap 'cleanup; rm -f "$errors"' EXIT

probe() { wine "$probe" "$@" </dev/null 2>"$errors"; }
# What Wine and the probe said on standard error in the last run.
said() { tr '\n' ' ' <"$errors" | cut -c1-600; }
store() {  # N
  probe store "$1" || fail "store $1 reported failure (exit $?): $(said)"
}
start_persistent_server() { wineserver -p </dev/null >/dev/null 2>&1; }
stop_server() { wineserver -k </dev/null >/dev/null 2>&1; wineserver -w </dev/null >/dev/null 2>&1; kill_orphans; }
expect_record() {  # N what
  local seen
  if ! seen=$(probe check "$1"); then fail "$2: expected fix $1, read '$seen'"; fi
}
on_disk() { grep -qF '"TimeSec"=dword:0000000'"$1" "$WINEPREFIX/system.reg"; }

step "boot a fresh prefix"
cleanup
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>"$errors" || echo "note: wineboot -i ended with $?: $(said)"
stop_server
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: the prefix did not boot"; exit 1; }

step "the end of the run: the server ends by itself after the last process"
store 1
wineserver -w </dev/null >/dev/null 2>&1
on_disk 1 || fail "fix 1 not in system.reg after the server ended"
expect_record 1 "after the run ended"
stop_server

step "SIGTERM of the server right after the store"
start_persistent_server
store 2
on_disk 2 && echo "note: fix 2 was on disk before the signal (periodic save)"
server=$(server_pid)
if [ -z "$server" ]; then
  fail "no server to signal"
else
  kill -TERM "$server"
  wait_until_gone "$server" || fail "the server outlived SIGTERM"
  kill_orphans
  on_disk 2 || fail "fix 2 not in system.reg after SIGTERM"
fi
expect_record 2 "after SIGTERM"
stop_server

step "a normal shutdown: the session ends, then the server is stopped"
start_persistent_server
store 3
wineboot --end-session --shutdown </dev/null >/dev/null 2>&1
stop_server
on_disk 3 || fail "fix 3 not in system.reg after shutdown"
expect_record 3 "after shutdown"
stop_server

step "a run killed before it stores leaves the previous record"
start_persistent_server
holding=$(mktemp)
wine "$probe" hold-store 4 </dev/null >"$holding" 2>/dev/null &
disown  # its death by SIGKILL is expected, not news
for _ in $(seq 150); do grep -q holding "$holding" && break; sleep 0.2; done
grep -q holding "$holding" || fail "the probe never got to its wait"
run=
for pid in $(prefix_pids); do
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q destination_probe && run="$run $pid"
done
if [ -z "$run" ]; then fail "no probe process to kill"; else kill -KILL $run; wait_until_gone $run; fi
rm -f "$holding"
expect_record 3 "while the server still runs"
stop_server
expect_record 3 "after the server restarted"
stop_server

step "SIGKILL of the server right after a store: one whole record survives"
start_persistent_server
store 5
server=$(server_pid)
if [ -z "$server" ]; then
  fail "no server to kill"
else
  kill -KILL "$server"
  wait_until_gone "$server"
  kill_orphans
fi
if probe check 5 >/dev/null; then
  echo "note: fix 5 survived a SIGKILL"
elif probe check 3 >/dev/null; then
  echo "note: fix 5 was lost with the server; fix 3 is whole (the known limit)"
else
  fail "after SIGKILL the record is neither fix 3 nor fix 5: '$(probe show)'"
fi
stop_server

[ -z "$(prefix_pids)" ] || fail "processes left: $(prefix_pids)"
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all durability cases passed"
