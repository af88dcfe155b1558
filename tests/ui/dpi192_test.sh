#!/usr/bin/env bash
# The guidance screen at 192 dpi (the VGA phone): every paint test again, in
# a Wine prefix of their own whose LogPixels is 192, read when a process
# starts. Usage: dpi192_test.sh PAINT_TEST_EXE PREFIX_DIR PROJECT_DIR
set -euo pipefail
exe=$1
export WINEPREFIX=$2
source "$3/scripts/wine-env"

mkdir -p "$WINEPREFIX"
trap wine_stop_server EXIT
wine_start_server
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f </dev/null >/dev/null 2>&1

export KIVLODE_SCREEN=vga KIVLODE_EXPECT_DPI=192
# One process per case, as ctest runs them: the program's state is per process.
cases=$(wine "$exe" --gtest_list_tests </dev/null 2>/dev/null | tr -d '\r' | awk '
  /^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[ -n "$cases" ] || { echo "no test cases listed"; exit 1; }
failed=0
for name in $cases; do
  if wine "$exe" --gtest_filter="$name" </dev/null >"$WINEPREFIX/case.log" 2>&1; then
    echo "passed at 192 dpi: $name"
  else
    echo "FAILED at 192 dpi: $name"
    cat "$WINEPREFIX/case.log"
    failed=1
  fi
done
exit $failed
