#!/usr/bin/env bash
# Records flights through the bundled catalogue as animated GIFs
# (TALVEX_RECORD=flight.gif) in a real window on a virtual X server and
# prints the bytes per second of flight: flying straight ahead at speed 2,
# and turning all the time with the mouse (xdotool), so that every star on
# the screen moves in every frame.
#
#   scripts/measure gif-bytes [BUILD_DIR] [FRAMES]      (defaults: build 1000)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/xvfb.bash
build=${1:-build}
frames=${2:-1000}
talvex=$(realpath "$build/talvex")
catalogue=$(realpath data/talvex.dat)
[ -x "$talvex" ] || { echo "no $talvex: build first (scripts/build.sh $build)" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"
cp "$catalogue" "$scratch/talvex.dat"

# Past the key wait, up to speed 2 with 'i', keys that do nothing, Esc.
{
  printf 'x'
  head -c 20 /dev/zero | tr '\0' 'i'
  head -c $((frames - 21)) /dev/zero | tr '\0' '.'
  printf '\033'
} >"$scratch/keys"

turn() {
  DISPLAY="$display" timeout 10 xdotool search --sync --name '^talvex' >/dev/null || return 0
  while DISPLAY="$display" xdotool mousemove_relative -- 3 0 2>/dev/null; do sleep 0.02; done
}

fly() {
  local how=$1 turner=
  rm -f "$scratch/flight.gif"
  if [ "$how" = turning ]; then turn & turner=$!; fi
  (cd "$scratch" && env DISPLAY="$display" SDL_VIDEODRIVER=x11 TALVEX_RECORD=flight.gif \
     "$talvex" <"$scratch/keys" >/dev/null 2>"$scratch/err") || true
  if [ -n "$turner" ]; then kill "$turner" 2>/dev/null; wait "$turner" 2>/dev/null || true; fi
  local bytes
  bytes=$(stat -c %s "$scratch/flight.gif")
  awk -v how="$how" -v b="$bytes" -v f="$frames" \
    'BEGIN { printf "%-9s %d frames (%.1f s): %d bytes, %.0f bytes/s, %.0f bytes a frame\n", how, f, f * 0.02, b, b / (f * 0.02), b / f }'
}

fly straight
fly turning
