#!/usr/bin/env bash
# scripts/setup installs the missing packages and touches no service: run
# with stand-ins for dpkg-query (one package missing), id (root) and apt-get
# on the PATH, and for every tool that starts, stops or configures a service.
set -uo pipefail
root=$1
stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
log=$stand_ins/log
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

write() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$stand_ins/$1"; chmod +x "$stand_ins/$1"; }
write dpkg-query '[ "${@: -1}" = gpsd ] && { echo -n "unknown ok not-installed"; exit 0; }; echo -n "install ok installed"'
write id 'echo 0'
write apt-get "echo \"apt-get \$*\" >>'$log'"
for tool in systemctl service invoke-rc.d update-rc.d deb-systemd-invoke deb-systemd-helper; do
  write "$tool" "echo \"SERVICE $tool \$*\" >>'$log'"
done

PATH=$stand_ins:$PATH "$root/scripts/setup" </dev/null >/dev/null 2>&1 || fail "setup ended with $?"
grep -Eq '^apt-get install .* gpsd( |$)' "$log" || fail "no apt-get install of the missing package: $(cat "$log")"
grep '^SERVICE' "$log" && fail "setup touched a service"

[ $failures -eq 0 ] && echo "setup: installs the missing package, touches no service"
exit $((failures > 0))
