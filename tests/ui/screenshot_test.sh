#!/usr/bin/env bash
# The guidance window as the X server shows it: a screenshot of the root
# window (ImageMagick's import), cropped to the client area, must equal the
# expected picture pixel for pixel. Leaves shown.png and expected.bmp in DIR.
# Usage: screenshot_test.sh SHOW_GUIDANCE_EXE DIR
set -euo pipefail
exe=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"

wine "$exe" "Z:$dir" </dev/null >"$dir/show.log" 2>&1 &
pid=$!
trap 'touch "$dir/stop"; wait $pid 2>/dev/null || true' EXIT

for _ in $(seq 300); do
  [ -s "$dir/ready" ] && break
  kill -0 $pid 2>/dev/null || { echo "show_guidance ended early:"; cat "$dir/show.log"; exit 1; }
  sleep 0.1
done
[ -s "$dir/ready" ] || { echo "no window after 30 s"; exit 1; }
read -r x y w h <"$dir/ready"

# The display may show the first paint a moment later.
differ=unknown
for _ in $(seq 20); do
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$dir/shown.png"
  differ=$(compare -metric AE "$dir/expected.bmp" "$dir/shown.png" null: 2>&1 || true)
  [ "$differ" = 0 ] && break
  sleep 0.1
done
echo "client area ${w}x${h} at ${x},${y}: $differ pixels differ from the expected picture"
[ "$differ" = 0 ]
