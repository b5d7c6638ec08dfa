#!/usr/bin/env bash
# Flies through the bundled catalogue in a real window on a virtual X server
# (Xvfb, SDL's x11 driver) and prints what a frame costs: the process CPU time
# per frame, the X server's, and the frame period with its spread.
#
#   scripts/measure frame-window [BUILD_DIR] [FRAMES]      (defaults: build 1500)
#
# With TURN=1 the mouse (xdotool) keeps turning the view as well, so every
# star on the screen moves in every frame.
#
# The CPU time is sampled in flight from the scheduler's statistics of every
# thread of the process (scripts/lib/flight_cpu.py: /proc/PID/task/*/schedstat,
# in nanoseconds) at frame 60 and at frame 60 + FRAMES, the frames counted in
# TALVEX_FRAME_TIMES, so neither the start-up nor the end is in it; the X
# server's over the same frames. The period is the time between two frames
# shown over those frames. The keys: past the wait, up to speed 2 with 'i',
# then none until the Esc that ends the flight. SDL_RENDER_DRIVER, when set,
# picks the renderer. scripts/measure frame flies every screen side by
# side.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/xvfb.bash
build=${1:-build}
frames=${2:-1500}
talvex=$(realpath "$build/talvex")
catalogue=$(realpath data/talvex.dat)
sampler=$(realpath scripts/lib/flight_cpu.py)
[ -x "$talvex" ] || { echo "no $talvex: build first (scripts/build.sh $build)" >&2; exit 1; }
[ "$frames" -ge 100 ] || { echo "sample at least 100 frames" >&2; exit 1; }
warm=60

# In memory where there is a tmpfs: the frame times' line a frame would
# otherwise cost a journal entry on disk each.
if [ -w /dev/shm ]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
xvfb_pid=
talvex_pid=
turner=
cleanup() {
  [ -n "$turner" ] && kill "$turner" 2>/dev/null
  [ -n "$talvex_pid" ] && kill "$talvex_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"
cp "$catalogue" "$scratch/talvex.dat"

# Turns the view to the right, a few counts every frame, once the window is
# there.
turn() {
  DISPLAY="$display" timeout 10 xdotool search --sync --name '^talvex' >/dev/null || return 0
  while DISPLAY="$display" xdotool mousemove_relative -- 3 0 2>/dev/null; do sleep 0.02; done
}

# The keys come through a FIFO held open here, so that the flight goes on
# until the Esc written after the sampling.
mkfifo "$scratch/keys"
(cd "$scratch" && exec env DISPLAY="$display" SDL_VIDEODRIVER=x11 TALVEX_FRAME_TIMES="$scratch/times" \
   "$talvex" <"$scratch/keys" >/dev/null 2>"$scratch/err") &
talvex_pid=$!
exec 3>"$scratch/keys"
printf 'x' >&3
head -c 20 /dev/zero | tr '\0' 'i' >&3
if [ "${TURN:-0}" = 1 ]; then turn & turner=$!; fi
sample=$("$sampler" "$talvex_pid" "$scratch/times" "$warm" $((warm + frames)) "$xvfb_pid") || {
  echo "the flight ended early: $(cat "$scratch/err")" >&2; exit 1; }
if [ -n "$turner" ]; then kill "$turner" 2>/dev/null; wait "$turner" 2>/dev/null || true; turner=; fi
printf '\033' >&3
exec 3>&-
wait "$talvex_pid" || true
talvex_pid=

echo "flight of $frames frames sampled in a 960 x 720 window on Xvfb ($display), renderer: ${SDL_RENDER_DRIVER:-chosen by the window}$([ "${TURN:-0}" = 1 ] && echo ', turning')"
set -- $sample   # frames N period_ms P cpu_ms_a_frame C other_ms_a_frame X
echo "process CPU time per frame: $6 ms (frames $warm to $((warm + $2)))"
echo "X server CPU time per frame: $8 ms"
# Periods between the frames sampled.
awk -v a="$warm" -v b=$((warm + frames)) '$1 > a && $1 <= b { if (seen) print ($2 - last) / 1000.0 } $1 >= a { last = $2; seen = 1 }' \
  "$scratch/times" | sort -n >"$scratch/periods"
awk '{ v[NR] = $1; sum += $1 } END {
  n = NR
  printf "frame period: mean %.3f ms, p50 %.3f ms, p99 %.3f ms, max %.3f ms, min %.3f ms (%d periods)\n",
         sum / n, v[int(n * 0.50 + 0.5)], v[int(n * 0.99 + 0.5)], v[n], v[1], n
  printf "jitter (p99 - p50): %.3f ms\n", v[int(n * 0.99 + 0.5)] - v[int(n * 0.50 + 0.5)]
}' "$scratch/periods"
