#!/usr/bin/env bash
# Flies through the bundled catalogue in a real window on a virtual X server
# (Xvfb, SDL's x11 driver) and prints what a frame costs: the process CPU time
# per frame, and the frame period with its spread.
#
#   scripts/measure-flight.sh [BUILD_DIR] [FRAMES]      (defaults: build 1500)
#
# With TURN=1 the mouse (xdotool) keeps turning the view as well, so every
# star on the screen moves in every frame.
#
# CPU time per frame is the difference between a long and a short flight
# divided by the difference of their frames, so the start-up (loading, SDL,
# the window) drops out. The period is the time between two frames shown,
# from TALVEX_FRAME_TIMES. SDL_RENDER_DRIVER, when set, picks the renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.bash
build=${1:-build}
frames=${2:-1500}
talvex=$(realpath "$build/talvex")
catalogue=$(realpath data/talvex.dat)
[ -x "$talvex" ] || { echo "no $talvex: build first (scripts/build.sh $build)" >&2; exit 1; }
[ "$frames" -ge 200 ] || { echo "fly at least 200 frames" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"
cp "$catalogue" "$scratch/talvex.dat"

# The keys of a flight of n frames: past the key wait, up to speed 2 with
# 'i', then frames with a key that does nothing, then Esc. The mouse stays
# still; the stars stream past.
keys() {
  local n=$1
  printf 'x'
  head -c 20 /dev/zero | tr '\0' 'i'
  head -c $((n - 21)) /dev/zero | tr '\0' '.'
  printf '\033'
}

# Turns the view to the right, a few counts every frame, while the window
# is there.
turn() {
  local window
  window=$(DISPLAY="$display" timeout 10 xdotool search --sync --name '^talvex' | head -1) || return 0
  while DISPLAY="$display" xdotool mousemove_relative -- 3 0 2>/dev/null; do sleep 0.02; done
}

# Flies n frames; prints the CPU seconds (user + system) of the process.
fly() {
  local n=$1 times=$2 turner=
  keys "$n" >"$scratch/keys"
  if [ "${TURN:-0}" = 1 ]; then turn & turner=$!; fi
  (cd "$scratch" && env DISPLAY="$display" SDL_VIDEODRIVER=x11 TALVEX_FRAME_TIMES="$times" \
     /usr/bin/time -f '%U %S' -o "$scratch/cpu" "$talvex" <"$scratch/keys" >/dev/null 2>"$scratch/err") || true
  if [ -n "$turner" ]; then kill "$turner" 2>/dev/null; wait "$turner" 2>/dev/null || true; fi
  tail -1 "$scratch/cpu" | awk '{ printf "%.3f\n", $1 + $2 }'
}

short=$((frames / 5))
cpu_short=$(fly "$short" "$scratch/times-short")
# The X server's own CPU time (ticks) around the long flight: presenting a
# frame is work there too.
ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"; }
x_before=$(ticks)
cpu_long=$(fly "$frames" "$scratch/times")
x_after=$(ticks)
shown=$(wc -l <"$scratch/times")
[ "$shown" -eq "$frames" ] || { echo "the flight showed $shown frames, not $frames: $(cat "$scratch/err")" >&2; exit 1; }

echo "flight of $frames frames in a 960 x 720 window on Xvfb ($display), renderer: ${SDL_RENDER_DRIVER:-chosen by the window}$([ "${TURN:-0}" = 1 ] && echo ', turning')"
awk -v a="$cpu_short" -v b="$cpu_long" -v na="$short" -v nb="$frames" 'BEGIN {
  printf "process CPU time per frame: %.3f ms (%.2f s for %d frames, %.2f s for %d)\n",
         (b - a) / (nb - na) * 1000, b, nb, a, na }'
awk -v t=$((x_after - x_before)) -v hz="$(getconf CLK_TCK)" -v n="$frames" 'BEGIN {
  printf "X server CPU time per frame: %.3f ms\n", t / hz / n * 1000 }'
# Periods between frames shown, leaving out the first 10 (start-up).
awk 'NR > 1 { if (NR > 11) print ($2 - last) / 1000.0; } { last = $2 }' "$scratch/times" | sort -n >"$scratch/periods"
awk '{ v[NR] = $1; sum += $1 } END {
  n = NR
  printf "frame period: mean %.3f ms, p50 %.3f ms, p99 %.3f ms, max %.3f ms, min %.3f ms (%d periods)\n",
         sum / n, v[int(n * 0.50 + 0.5)], v[int(n * 0.99 + 0.5)], v[n], v[1], n
  printf "jitter (p99 - p50): %.3f ms\n", v[int(n * 0.99 + 0.5)] - v[int(n * 0.50 + 0.5)]
}' "$scratch/periods"
