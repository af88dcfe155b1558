#!/usr/bin/env bash
# Every shell script of the tree under shellcheck (warnings and errors) and
# every Python file under pyflakes; any finding fails. Scripts are found by
# name (.sh, .bash), by a shell's #! line, by a "# shellcheck shell=" line,
# or as a file of the tree that a script sources ("source "$root/..."), so a
# sourced file without its directive is a finding too.
set -uo pipefail
root=$1
cd "$root" || exit 1
for tool in shellcheck pyflakes3; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

shell=() python=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
    *.py) python+=("$file"); continue ;;
    *.sh | *.bash) shell+=("$file"); continue ;;
  esac
  first=$(head -c 200 "$file" | head -n 1 | tr -d '\0')
  case $first in
    '#!'*python*) python+=("$file") ;;
    '#!'*sh | '#!'*sh' '* | '# shellcheck shell='*) shell+=("$file") ;;
  esac
done < <(git ls-files -z)
while IFS= read -r sourced; do
  [ -f "$sourced" ] && shell+=("$sourced")
done < <(grep -ohE '^\s*source "\$[A-Za-z0-9_]+/[^"]+"' "${shell[@]}" | sed -E 's/^[^$]*\$[A-Za-z0-9_]+\///; s/"$//')
mapfile -t shell < <(printf '%s\n' "${shell[@]}" | sort -u)
if [ ${#shell[@]} -eq 0 ] || [ ${#python[@]} -eq 0 ]; then
  echo "lint: found ${#shell[@]} shell scripts and ${#python[@]} Python files; git ls-files gave none?"
  exit 1
fi

status=0
shellcheck -S warning "${shell[@]}" || status=1
pyflakes3 "${python[@]}" || status=1
echo "lint: ${#shell[@]} shell scripts, ${#python[@]} Python files"
exit $status
