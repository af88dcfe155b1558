#!/usr/bin/env bash
# The committed pictures are what the generator draws: regenerate them into
# a scratch folder and compare byte for byte.
# Usage: art_test.sh ART_DIR
set -euo pipefail
art=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$art/make_art.py" "$scratch"
status=0
for file in kivlode.ico car.ico person.ico north.ico about.bmp; do
  if ! cmp -s "$art/$file" "$scratch/$file"; then
    echo "FAIL: $file differs from what make_art.py draws; run it and commit the result"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "all pictures match the generator"
exit "$status"
