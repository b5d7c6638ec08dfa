#!/usr/bin/env bash
# Prints the autopilot's figures from flights of the real program: build/talvex
# flies each sky with TALVEX_AUTOPILOT=1 in SDL's offscreen driver for SECONDS
# (default 600: ten minutes, 30000 frames) and records every frame with
# TALVEX_RECORD. The three skies fly at once: the bundled catalogue, and the
# two unlike it that build/autopilot_figures makes (a small cluster far from
# the start, a thin disc). scripts/lib/autopilot_figures.py counts the stars in
# every recorded frame and compares each frame with the same flight flown
# in-process (build/autopilot_figures: the program's own code on the PC
# double, with the projection at hand); when every frame is the same, the
# in-process figures (streaming, the counts sent, the speed range) are the
# real flight's. On the bundled catalogue it also follows the stars from
# pixel to pixel (streaming and turning from the pixels alone; too slow for
# the cluster's thousands of crowded stars).
#
#   scripts/measure autopilot [BUILD_DIR] [SEED] [SECONDS]    (defaults: build 1 600)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seed=${2:-1}
seconds=${3:-600}
frames=$((seconds * 50))
talvex=$build/talvex
figures=$build/autopilot_figures
for exe in "$talvex" "$figures"; do
  [ -x "$exe" ] || { echo "no $exe: build first (scripts/build.sh $build)" >&2; exit 1; }
done
talvex=$(realpath "$talvex")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$figures" --skies "$scratch"
mkdir -p "$scratch/bundled"
cp data/talvex.dat "$scratch/bundled/"

# One flight: the autopilot passes the key wait after 1.5 s and flies; a
# moment after the frames wanted are recorded, Esc (a key of the user's,
# which takes over and ends the flight).
fly() {
  local sky=$1
  (
    cd "$scratch/$sky"
    { while [ "$(find rec -name '*.png' 2>/dev/null | wc -l)" -lt $((frames + 5)) ]; do sleep 1; done
      printf '\033'; } |
      SDL_VIDEODRIVER=offscreen TALVEX_AUTOPILOT=1 TALVEX_AUTOPILOT_SEED=$seed TALVEX_RECORD=rec \
        timeout $((seconds + 120)) "$talvex" >/dev/null
  )
}

echo "The real program, seed $seed: $frames frames ($seconds s) on each sky, flying ..."
pids=()
for sky in bundled cluster disc; do
  fly $sky & pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || [ $? -eq 1 ] || status=1; done

n=0
for sky in bundled cluster disc; do
  case $sky in
    bundled) name="the bundled catalogue (data/talvex.dat)"; settle=2; follow=() ;;
    cluster) name="a small cluster far ahead, off the view's centre"; settle=5; follow=(--stars-only) ;;
    disc) name="a thin disc, edge-on at the start"; settle=5; follow=(--stars-only) ;;
  esac
  echo
  echo "== $name, recorded by build/talvex"
  "$figures" --frames "$frames" --seed "$seed" --digests $n "$scratch/$sky.crc" data/talvex.dat > "$scratch/$sky.inprocess"
  /usr/bin/python3 scripts/lib/autopilot_figures.py --settle $settle --frames "$frames" \
    --digests "$scratch/$sky.crc" "${follow[@]}" "$scratch/$sky/rec" || status=1
  echo "   and in-process, the same seed (the speed range, the counts sent):"
  awk -v sky=$n 'BEGIN { s = -1 } /^$/ { s++ } s == sky && /^  / { print "  " $0 }' "$scratch/$sky.inprocess"
  n=$((n + 1))
done
exit $status
