#!/usr/bin/env bash
# Makes the README's picture, docs/flight.gif: the program itself flying into
# the bundled catalogue, recorded by its own TALVEX_RECORD=NAME.gif with no
# screen (SDL's offscreen driver). Piped keys drive it, one a frame: x passes
# the key wait, 50 times i speeds up to 5, then 75 frames of a key that does
# nothing (z) at that speed, and Esc. The frames depend on the keys alone,
# so the same program makes the same bytes. The picture must stay under
# 300 kB, the README's budget.
#   scripts/make-readme-picture.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/talvex" ]; then
  scripts/deps.sh run
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target talvex
fi
talvex=$(realpath "$build/talvex")
out=$PWD/docs/flight.gif
new=$PWD/docs/.flight-new.gif  # a name ending in .gif: one GIF, not a folder of frames
keys="x$(printf 'i%.0s' $(seq 50))$(printf 'z%.0s' $(seq 75))"$'\033'
rm -f "$new"
# The flight ends with Esc, and the program with status 1.
status=0
(cd data && printf '%s' "$keys" | env -u DISPLAY -u WAYLAND_DISPLAY -u TALVEX_CONSOLE -u TALVEX_DISPLAY \
  SDL_VIDEODRIVER=offscreen TALVEX_RECORD="$new" "$talvex" >/dev/null) || status=$?
if [ "$status" != 1 ] || [ ! -s "$new" ]; then
  echo "the flight did not end as it should (status $status)" >&2
  rm -f "$new"
  exit 1
fi
size=$(stat -c %s "$new")
if [ "$size" -gt 300000 ]; then
  echo "docs/flight.gif would be $size bytes, more than 300 kB" >&2
  rm -f "$new"
  exit 1
fi
mv "$new" "$out"
echo "docs/flight.gif: $size bytes, $((${#keys} - 1)) frames"
