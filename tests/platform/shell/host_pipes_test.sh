#!/usr/bin/env bash
# The notification host outlives the process that starts it, and must not
# keep that process's standard output or error open: a caller reading them
# to their end (a pipe, as here) would wait for the host.
set -euo pipefail
tool=$1
marker=$(mktemp -u)
trap 'rm -f "$marker"' EXIT

# Hosts of other prefixes (other test runs on the machine) are not ours; the
# last of them must not fail the function under set -e.
hosts() {
  for pid in $(pgrep -f 'kivlode-shell-host.exe' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
# A host of this prefix already up would take the bubble and prove nothing.
for _ in $(seq 120); do [ -z "$(hosts)" ] && break; sleep 0.5; done
if [ -n "$(hosts)" ]; then echo "a host is still up; skipped"; exit 77; fi

# A window of another process keeps Wine's desktop process up, so that the
# poster does not start it (that process keeps its starter's stderr).
wine "$tool" hold 40 "Z:$marker" </dev/null >/dev/null 2>&1 &
keeper=$!
for _ in $(seq 200); do [ -e "$marker" ] && break; sleep 0.1; done
[ -e "$marker" ] || { echo "FAIL: the window never came up"; exit 1; }

start=$(date +%s)
out=$( (timeout 60 wine "$tool" post 51 30 "Pipe check" text 2>&1) | cat | tr -d '\r')
elapsed=$(( $(date +%s) - start ))
host=$(hosts)
wine "$tool" remove 51 </dev/null >/dev/null 2>&1 || true
kill "$keeper" 2>/dev/null || true
wait "$keeper" 2>/dev/null || true

grep -q '^add 00000000' <<<"$out" || { echo "FAIL: post: $out"; exit 1; }
if [ "$elapsed" -ge 20 ]; then
  echo "FAIL: the pipe stayed open ${elapsed}s, as long as the host showed its 30-second bubble"
  exit 1
fi
[ -n "$host" ] || { echo "FAIL: no host was started"; exit 1; }
echo "ok: the pipe closed after ${elapsed}s with the host (pid $host) still up"
