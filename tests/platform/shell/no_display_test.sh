#!/usr/bin/env bash
# With no display at all, notifications still post, update and read back,
# through the layer and through the registry, and nothing hangs.
set -euo pipefail
tool=$1
unset DISPLAY WAYLAND_DISPLAY
key='HKCU\Software\kivLODE\Shell\Notifications\{6B1F0C2A-41D3-4C0E-9A57-1E22738C0D5F}\31'

run() {
  timeout 120 wine "$tool" "$@" </dev/null 2>"$err" | tr -d '\r'
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; cat "$err"; exit 1; }

run remove 31 >/dev/null || true

out=$(run post 31 15 "Headless" "<html><body>Waiting for GPS Fix...</body></html>") || fail "post: $out"
grep -q '^add 00000000' <<<"$out" || fail "post result: $out"

out=$(run update 31 "Headless recorded" "<html><body> Fix recorded!<br/>Time: 9:5:3 UTC</body></html>") ||
  fail "update: $out"
grep -q '^get 00000000' <<<"$out" || fail "fetch before update: $out"

out=$(run get 31) || fail "get: $out"
grep -qx 'title Headless recorded' <<<"$out" || fail "title: $out"
grep -qx 'html <html><body> Fix recorded!<br/>Time: 9:5:3 UTC</body></html>' <<<"$out" || fail "html: $out"
grep -qx 'duration 15' <<<"$out" || fail "duration: $out"
grep -qx 'softkey1 Dismiss' <<<"$out" || fail "soft key: $out"

# What the README tells a person to run.
reg=$(timeout 120 wine reg query "$key" /v Title </dev/null 2>/dev/null | tr -d '\r') || fail "reg query"
grep -q 'Title *REG_SZ *Headless recorded' <<<"$reg" || fail "reg query: $reg"

out=$(run remove 31) || fail "remove: $out"
if out=$(run get 31); then fail "gone but still read: $out"; fi
grep -q '^get 80070490' <<<"$out" || fail "gone: $out"
echo "ok"
