#!/usr/bin/env bash
# bash completion of kivlode: _kivlode against a table of command lines, each
# split into words as bash splits it, in a folder with files for file: and a
# Wine prefix with serial port links for serial:; then lines typed into an
# interactive bash, where readline inserts what is offered.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/files/tracks" "$work/prefix/dosdevices" "$work/no-ports/dosdevices" \
  "$work/data/kivlode/wine/dosdevices" "$work/home/.local/share/kivlode/wine/dosdevices"
touch "$work/files/walk.nmea" "$work/files/my trip.nmea" "$work/files/tracks/a.nmea"
ln -s /dev/null "$work/files/null-device"
# Ports are the links com1 to com255, whether or not their device is there.
ln -s /dev/null "$work/prefix/dosdevices/com1"
ln -s /dev/null "$work/prefix/dosdevices/com3"
ln -s "$work/unplugged" "$work/prefix/dosdevices/com12"
for other in com0 com256 comx lpt1 c:; do
  ln -s /dev/null "$work/prefix/dosdevices/$other"
done
ln -s /dev/null "$work/data/kivlode/wine/dosdevices/com4"
ln -s /dev/null "$work/home/.local/share/kivlode/wine/dosdevices/com5"

source /usr/share/bash-completion/bash_completion
source "$root/scripts/kivlode-completion.bash"

# bash's own word breaks: blanks end a word, and a run of the others is a word.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
breaks=${COMP_WORDBREAKS//[[:space:]]/}
break_run="^[$breaks]+"
word_run="^[^${breaks}[:space:]]+"

# Sets COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT as bash does for $1
# typed with the cursor at its end.
split_line() {
  local rest=$1
  COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDS=()
  while :; do
    rest=${rest#"${rest%%[![:space:]]*}"}
    [ -n "$rest" ] || break
    [[ $rest =~ $break_run ]] || [[ $rest =~ $word_run ]]
    COMP_WORDS+=("${BASH_REMATCH[0]}")
    rest=${rest:${#BASH_REMATCH[0]}}
  done
  [[ $1 == *[[:space:]] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

# check LINE OFFERED...: completing LINE offers OFFERED, in any order, as bash
# puts it after the last word break.
check() {
  local line=$1 got want
  shift
  split_line "$line"
  COMPREPLY=()
  _kivlode
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  want=$(printf '%s\n' "$@" | sort)
  [ "$got" = "$want" ] || fail "'$line' offered [${got//$'\n'/ }], not [${want//$'\n'/ }]"
}

cd "$work/files" || exit 1
mapfile -t devices < <(find /dev -maxdepth 1 -type c \( -name 'ttyUSB*' -o -name 'ttyACM*' -o -name 'ttyS*' \)
                       find /dev/serial/by-id -mindepth 1 -maxdepth 1 -xtype c 2>/dev/null)
mapfile -t tty_s < <(printf '%s\n' "${devices[@]}" | grep '^/dev/ttyS')
[ ${#devices[@]} -gt 0 ] || echo "note: this machine has no serial device to offer after 'kivlode link COMn'"
export KIVLODE_PREFIX=$work/prefix

check 'kivlode ' where status record undo link config car -GETLOC --help --version --uninstall
check 'kivlode car ' --off
check 'kivlode car 00:11:22:33:44:55 ' 
check 'kivlode st' status
check 'kivlode record ' --for --until
check 'kivlode record --for ' 
check 'kivlode record --until 18:00 ' 
check 'kivlode undo ' 
check 'kivlode config ' gps screen bubble remind
check 'kivlode config remind ' 5m 10m 15m 30m --unset
check 'kivlode config screen ' qvga vga --unset
check 'kivlode config bubble d' desktop device
check 'kivlode config gps ' gpsd:// serial: file: --unset
check 'kivlode config gps gpsd:' //
check 'kivlode config screen vga ' 
# Paths after file:, relative or absolute, folders marked.
check 'kivlode config gps file:wa' walk.nmea
check 'kivlode config gps file:' walk.nmea 'my trip.nmea' tracks/ null-device
check 'kivlode config gps file:my' 'my trip.nmea'
check 'kivlode config gps file:tr' tracks/
check 'kivlode config gps file:tracks/' tracks/a.nmea
check "kivlode config gps file:$work/files/w" "$work/files/walk.nmea"
check 'kivlode config gps file:nothing-here' 
# Ports after serial:, the prefix's first, then rates after the comma.
check 'kivlode config gps serial:' COM1 COM3 COM12
check 'kivlode config gps serial:COM1' COM1 COM12
check 'kivlode config gps serial:COM3,' COM3,4800 COM3,9600 COM3,19200 COM3,38400 COM3,57600 COM3,115200
check 'kivlode config gps serial:COM3,1' COM3,19200 COM3,115200
KIVLODE_PREFIX=$work/no-ports check 'kivlode config gps serial:' COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9
KIVLODE_PREFIX='' XDG_DATA_HOME=$work/data check 'kivlode config gps serial:' COM4
KIVLODE_PREFIX='' XDG_DATA_HOME='' HOME=$work/home check 'kivlode config gps serial:' COM5
KIVLODE_PREFIX='' XDG_DATA_HOME=data HOME=$work/home check 'kivlode config gps serial:' COM5
# Each option once; nothing for the seconds of --timeout.
check 'kivlode where ' --json --gpx --qr --clear-limit
check 'kivlode where --clear-limit ' 
check 'kivlode where --qr '
check 'kivlode where --json ' 
check 'kivlode where --json --' 
check 'kivlode status ' --json --watch --timeout --arrive
check 'kivlode status --w' --watch
check 'kivlode status --json ' --watch --timeout --arrive
check 'kivlode status --json --watch -' --timeout --arrive
check 'kivlode status --timeout ' 
check 'kivlode status --timeout 5 ' --json --watch --arrive
check 'kivlode status --watch --timeout 5 --json --arrive ' 
check 'kivlode status --watch --arrive ' --json --timeout
check 'kivlode status --json  --watch' --watch
# link: a port or --unset, then a device of this machine or any by its path.
check 'kivlode link ' --unset COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9
check 'kivlode link --' --unset
check 'kivlode link COM3 ' "${devices[@]}"
check 'kivlode link COM3 /dev/ttyS' "${tty_s[@]}"
check "kivlode link COM3 $work/files/" "$work/files/tracks/" "$work/files/null-device"
check 'kivlode link COM3 nu' null-device
check 'kivlode link COM3 /dev/ttyS0 ' 
check 'kivlode link --unset ' COM1 COM3 COM12
check 'kivlode link --unset COM1' COM1 COM12
check 'kivlode link --unset COM1 ' 

# Typed into bash: what readline makes of the line, seen as the words a
# kivlode function is given.
printf '%s\n' 'source /usr/share/bash-completion/bash_completion' \
  "source '$root/scripts/kivlode-completion.bash'" \
  "kivlode() { printf '<%s>' \"\$@\"; echo; }" 'unset HISTFILE' "PS1='$ '" >"$work/bashrc"
: >"$work/inputrc"
typed=('kivlode config gps file:tr' 'kivlode config gps file:wa' 'kivlode config gps file:my'
       'kivlode config gps ser' 'kivlode config gps serial:COM3,96' 'kivlode status --json --wa')
given=('<config><gps><file:tracks/X>' '<config><gps><file:walk.nmea><X>' '<config><gps><file:my trip.nmea><X>'
       '<config><gps><serial:X>' '<config><gps><serial:COM3,9600><X>' '<status><--json><--watch><X>')
input=$(printf '%s\tX\n' "${typed[@]}")
mapfile -t ran < <(printf '%s\nexit\n' "$input" |
  HOME=$work/home INPUTRC=$work/inputrc TERM=dumb timeout 120 \
    script -qec "bash --rcfile '$work/bashrc' --noprofile -i" /dev/null | tr -d '\r' | grep '^<')
for i in "${!typed[@]}"; do
  [ "${ran[i]-}" = "${given[i]}" ] || fail "typed '${typed[i]}', TAB, X: kivlode was given '${ran[i]-}', not '${given[i]}'"
done

[ $failures -eq 0 ] && echo "completion: words, options once each, paths, ports, rates and devices"
exit $((failures > 0))
