#!/usr/bin/env bash
# Flies through a catalogue (data/talvex.dat unless one is given) with the
# real program and prints what the user sees: the stars of the first frame,
# how the stars stream past on the flight of 150 presses of 'i' (speed 15,
# what 3 s of the held left button gives) then steady, and how many stars
# show while the mouse turns the view.
#
#   scripts/measure sky [BUILD_DIR] [CATALOGUE]      (defaults: build data/talvex.dat)
#
# The straight flight runs with SDL's offscreen driver, the keys piped (one a
# frame), every frame recorded (TALVEX_RECORD); scripts/lib/sky_figures.py reads
# the frames. The turning flight needs Xvfb and xdotool (skipped without
# them): in a window on Xvfb the pointer moves TURN_PX (default 10) pixels to
# the right every 20 ms (and xdotool's own time) for TURN_SECONDS (default 7)
# seconds: standing at the start, on the straight flight from its start, and
# (twice as long, to look back) on the straight flight after 16 s, when the
# field lies behind. KEEP=DIR
# keeps the recorded frames.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/xvfb.bash
build=${1:-build}
catalogue=$(realpath "${2:-data/talvex.dat}")
talvex=$(realpath "$build/talvex")
helper=$(realpath scripts/lib/sky_figures.py)
[ -x "$talvex" ] || { echo "no $talvex: build first (scripts/build.sh $build)" >&2; exit 1; }
turn_px=${TURN_PX:-10}
turn_seconds=${TURN_SECONDS:-7}

scratch=${KEEP:-$(mktemp -d)}
mkdir -p "$scratch"
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
cp "$catalogue" "$scratch/talvex.dat"

# The keys of a flight of n frames: one to pass the key wait, up to `fast`
# presses of 'i', then a key that does nothing every frame, then Esc.
keys() {
  local n=$1 fast=$2
  printf 'x'
  head -c "$fast" /dev/zero | tr '\0' 'i'
  head -c $((n - fast - 1)) /dev/zero | tr '\0' '.'
  printf '\033'
}

# 15 s of flight (750 frames) and one more, the start included.
echo "catalogue: $catalogue"
keys 751 150 >"$scratch/straight.keys"
mkdir -p "$scratch/straight"
(cd "$scratch" && SDL_VIDEODRIVER=offscreen TALVEX_RECORD="$scratch/straight" \
   "$talvex" <straight.keys >/dev/null 2>"$scratch/straight.err") || true
echo "== straight: 150 presses of 'i' (one a frame), then steady at 15 world units a frame"
/usr/bin/python3 "$helper" straight "$scratch/straight"

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "== turning: skipped (needs Xvfb and xdotool)"
  exit 0
fi
start_xvfb "$scratch"

# Turns right while the window is there, for turn_seconds, from its first
# frame on or from $1 seconds later, for $2 seconds.
turn() {
  DISPLAY="$display" timeout 10 xdotool search --sync --name '^talvex' >/dev/null || return 0
  sleep "${1:-0}"
  local until=$((SECONDS + $2)) sent=0
  while [ "$SECONDS" -lt "$until" ] && DISPLAY="$display" xdotool mousemove_relative -- "$turn_px" 0 2>/dev/null; do
    sent=$((sent + 1))
    echo "$sent" >"$scratch/moves"
    sleep 0.02
  done
}

# Turning at the start (speed 0), on the straight flight, and on it once
# the field is crossed (16 s of frames are left out of the figures; the
# turning starts about then, the window's start-up aside).
for what in start flight after; do
  frames=$((turn_seconds * 50)) fast=150 wait=0 skip=0 turning=$turn_seconds
  case $what in
    start) fast=0 ;;
    after) wait=16 skip=800 turning=$((2 * turn_seconds)) frames=$((2 * frames + 800)) ;;
  esac
  keys "$frames" "$fast" >"$scratch/$what.keys"
  mkdir -p "$scratch/$what"
  rm -f "$scratch/moves"
  turn "$wait" "$turning" & turner=$!
  (cd "$scratch" && DISPLAY="$display" SDL_VIDEODRIVER=x11 TALVEX_RECORD="$scratch/$what" \
     "$talvex" <"$what.keys" >/dev/null 2>"$scratch/$what.err") || true
  kill "$turner" 2>/dev/null || true
  wait "$turner" 2>/dev/null || true
  moved=$(( $(cat "$scratch/moves" 2>/dev/null || echo 0) * turn_px ))
  case $what in
    start) where='standing at the start' ;;
    flight) where='on the straight flight from its start' ;;
    after) where='on the straight flight after 16 s (figures from frame 801 on)' ;;
  esac
  echo "== turning right, $turn_px px every 20 ms, $where:" \
       "the pointer moved $moved px in all ($moved mrad if a pixel is a count, $((moved * 180 / 3142)) degrees)"
  /usr/bin/python3 "$helper" turning "$scratch/$what" "$skip"
done
