# shellcheck shell=bash
# bash completion of kivlode: its words, their options, the setting names
# and values, serial ports and devices. Installed by scripts/install where
# bash-completion looks for it by the command's name.

# The serial ports of the Wine prefix, as the program names them: COMn for
# each link dosdevices/comn, in the order of their numbers.
_kivlode_prefix_ports() {
  local data_home=${XDG_DATA_HOME:-} link
  [[ $data_home == /* ]] || data_home=$HOME/.local/share
  local prefix=${KIVLODE_PREFIX:-$data_home/kivlode/wine}
  for link in "$prefix"/dosdevices/com*; do
    [[ ${link##*/} =~ ^com([1-9][0-9]{0,2})$ ]] && [ "${BASH_REMATCH[1]}" -le 255 ] && echo "${BASH_REMATCH[1]}"
  done | sort -n | sed 's/^/COM/'
}

# The serial character devices of this machine.
_kivlode_serial_devices() {
  local device
  for device in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/*; do
    [ -c "$device" ] && echo "$device"
  done
}

# Paths that start with $1, folders with a slash after them.
_kivlode_paths() {
  local path
  while IFS= read -r path; do
    [ -d "$path" ] && path+=/
    echo "$path"
  done < <(compgen -f -- "$1")
}

# Character devices and folders whose paths start with $1.
_kivlode_device_paths() {
  local path
  _kivlode_paths "$1" | while IFS= read -r path; do
    [[ $path == */ || -c $path ]] && echo "$path"
  done
}

# What may follow gps: a kind of source, or the rest of a serial: or file: setting.
_kivlode_gps_values() {
  local current=$1
  case $current in
    serial:*,*)
      local rate
      for rate in 4800 9600 19200 38400 57600 115200; do
        echo "${current%%,*},$rate"
      done ;;
    serial:*)
      local ports
      ports=$(_kivlode_prefix_ports)
      [ -n "$ports" ] || ports=$(printf 'COM%s\n' {1..9})
      echo "${ports//COM/serial:COM}" ;;
    file:*) _kivlode_paths "${current#file:}" | sed 's/^/file:/' ;;
    *) printf '%s\n' gpsd:// serial: file: --unset ;;
  esac
}

# Whether one of $2... starts with $1.
_kivlode_any_starts_with() {
  local start=$1 word
  shift
  for word; do
    [[ $word == "$start"* ]] && return 0
  done
  return 1
}

# The options given that are not on the line yet (words and cword of _kivlode).
_kivlode_unused_options() {
  local option i
  for option; do
    for i in "${!words[@]}"; do
      [ "$i" -ne "$cword" ] && [ "${words[i]}" = "$option" ] && continue 2
    done
    echo "$option"
  done
}

_kivlode() {
  local cur words=() cword candidates=() paths=""
  # A setting such as file:walk.nmea is one word, though bash splits it at the colon.
  _get_comp_words_by_ref -n : words cword
  cur=${words[cword]}
  if [ "$cword" -eq 1 ]; then
    candidates=(where status record undo link config car -GETLOC --help --version --uninstall)
  else
    case ${words[1]} in
      where)
        # --json, --gpx and --qr are ways to show the place: one of them; or --clear-limit alone.
        [ "$cword" -eq 2 ] && candidates=(--json --gpx --qr --clear-limit) ;;
      record)
        # --for and --until each set the time limit: one of them, then its value.
        [ "$cword" -eq 2 ] && candidates=(--for --until) ;;
      status)
        [ "${words[cword - 1]}" = --timeout ] && return 0
        # METRES after --arrive may be left out: the options go on.
        mapfile -t candidates < <(_kivlode_unused_options --json --watch --timeout --arrive) ;;
      link)
        if [ "$cword" -eq 2 ]; then
          candidates=(--unset COM{1..9})
        elif [ "$cword" -eq 3 ] && [ "${words[2]}" = --unset ]; then
          mapfile -t candidates < <(_kivlode_prefix_ports)
        elif [ "$cword" -eq 3 ]; then
          paths=1
          mapfile -t candidates < <(_kivlode_serial_devices)
          # Any other character device is found by its path.
          if [ -n "$cur" ] && ! _kivlode_any_starts_with "$cur" "${candidates[@]}"; then
            mapfile -t candidates < <(_kivlode_device_paths "$cur")
          fi
        fi ;;
      car)
        # An address is the user's to type: bluetoothctl would wait for a
        # bluetoothd that is not running.
        [ "$cword" -eq 2 ] && candidates=(--off) ;;
      config)
        case $cword in
          2) candidates=(gps screen bubble remind) ;;
          3)
            case ${words[2]} in
              gps)
                mapfile -t candidates < <(_kivlode_gps_values "$cur")
                [[ $cur != file:* ]] || paths=1 ;;
              screen) candidates=(qvga vga --unset) ;;
              bubble) candidates=(desktop device --unset) ;;
              remind) candidates=(5m 10m 15m 30m --unset) ;;
            esac ;;
        esac ;;
    esac
  fi
  COMPREPLY=()
  local candidate
  for candidate in "${candidates[@]}"; do
    [[ $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
  done
  __ltrim_colon_completions "$cur"
  # compopt fails outside a completion, as when a test calls _kivlode itself.
  # Paths are quoted as file names are; a setting not finished yet (serial:,
  # a folder, a port before its rate) takes no space after it.
  [ -z "$paths" ] || compopt -o filenames 2>/dev/null
  if [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == *[:/,] ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}
complete -F _kivlode kivlode
