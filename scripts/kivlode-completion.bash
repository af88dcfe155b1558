# bash completion of kivlode: its words, their options, the setting names
# and values, serial ports and devices. Installed by scripts/install where
# bash-completion looks for it by the command's name.
_kivlode() {
  local current=${COMP_WORDS[COMP_CWORD]} words
  if [ "$COMP_CWORD" -eq 1 ]; then
    words="where status record link config -GETLOC --help --version"
  else
    case ${COMP_WORDS[1]} in
      where) words="--json" ;;
      status)
        [ "${COMP_WORDS[COMP_CWORD - 1]}" = --timeout ] && return 0
        words="--json --watch --timeout" ;;
      link)
        if [ "$COMP_CWORD" -eq 2 ]; then
          words="COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9"
        elif [ "$COMP_CWORD" -eq 3 ]; then
          words=$(compgen -G '/dev/tty[UA][SC][BM]*' || true)
          [[ $current == /* ]] && words+=" $(compgen -f -- "$current")"
        fi ;;
      config)
        case $COMP_CWORD in
          2) words="gps screen bubble" ;;
          3)
            case ${COMP_WORDS[2]} in
              gps) words="gpsd:// serial: file: --unset" ;;
              screen) words="qvga vga --unset" ;;
              bubble) words="desktop device --unset" ;;
            esac ;;
        esac ;;
    esac
  fi
  COMPREPLY=($(compgen -W "${words:-}" -- "$current"))
}
complete -F _kivlode kivlode
