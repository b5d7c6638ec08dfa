#!/usr/bin/env bash
# Flies through the bundled catalogue in a tmux pane of 170 x 60 cells while
# the mouse sweeps to and fro across the picture, and prints how many bytes
# the program sends the terminal a frame and a second.
#
#   scripts/measure terminal-bytes [BUILD_DIR] [SECONDS]   (defaults: build 10)
#
# The pane's output is copied to a file with tmux pipe-pane from two seconds
# into the flight (past the first frame, which draws the whole picture) for
# SECONDS; the frames shown in that time come from TALVEX_FRAME_TIMES. The
# pane has no COLORTERM, so the colours are the 256-colour set; with
# COLORTERM=truecolor in the environment the pane gets it and the colours
# are sent as 24-bit ones. With SWEEP=0 the mouse stays still; KEEP_OUTPUT=FILE
# keeps what the program sent.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-10}
talvex=$(realpath "$build/talvex")
catalogue=$(realpath data/talvex.dat)
[ -x "$talvex" ] || { echo "no $talvex: build first (scripts/build.sh $build)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

scratch=$(mktemp -d)
socket="talvex-bytes-$$"
tm() { tmux -u -L "$socket" -f /dev/null "$@"; }
socket_path=
trap 'tm kill-server 2>/dev/null; rm -rf "$scratch"; [ -z "$socket_path" ] || rm -f "$socket_path"' EXIT
cp "$catalogue" "$scratch/talvex.dat"

wait_until() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pane_has() { tm capture-pane -p | grep -q -- "$1"; }
flying() { [ "$(tm display -p '#{alternate_on}')" = 1 ]; }
frames_shown() { if [ -s "$scratch/times" ]; then wc -l <"$scratch/times"; else echo 0; fi; }
last_time() { tail -1 "$scratch/times" | cut -d' ' -f2; }

colour=()
[ -n "${COLORTERM:-}" ] && colour=("COLORTERM=$COLORTERM")
tm new-session -d -x 170 -y 60 -c "$scratch" \
  "env -u COLORTERM -u TALVEX_RECORD LC_ALL=C.UTF-8 ${colour[*]} TALVEX_DISPLAY=terminal TALVEX_FRAME_TIMES='$scratch/times' '$talvex'; sleep 100"
socket_path=$(tm display -p '#{socket_path}')
wait_until pane_has 'Nacteno: ' || { echo "the program did not load the catalogue:" >&2; tm capture-pane -p >&2; exit 1; }
tm send-keys x
wait_until flying || { echo "the flight did not start" >&2; exit 1; }
# Up to speed 2, as scripts/measure frame-window flies.
for _ in $(seq 20); do tm send-keys i; done

# The mouse sweeps from column 40 to 130 and back, one column a step, every
# 20 ms (the picture is columns 19 to 151, so the view never turns by itself
# at its edges).
sweep() {
  local column=40 step=1
  while true; do
    tm send-keys -l $'\e[<35;'"$column"$';30M' 2>/dev/null || return 0
    echo >>"$scratch/steps"
    column=$((column + step))
    if [ "$column" -ge 130 ] || [ "$column" -le 40 ]; then step=$((-step)); fi
    sleep 0.02
  done
}
sweeper=
if [ "${SWEEP:-1}" != 0 ]; then sweep & sweeper=$!; fi
sleep 2

tm pipe-pane -o "cat >>'$scratch/out'"
: >"$scratch/steps"
first=$(frames_shown)
start=$(last_time)
sleep "$seconds"
tm pipe-pane
steps=$(wc -l <"$scratch/steps")
last=$(frames_shown)
end=$(last_time)
if [ -n "$sweeper" ]; then kill "$sweeper" 2>/dev/null; wait "$sweeper" 2>/dev/null || true; fi
[ -n "${KEEP_OUTPUT:-}" ] && cp "$scratch/out" "$KEEP_OUTPUT"
tm send-keys Escape
sleep 0.2

bytes=$(wc -c <"$scratch/out")
frames=$((last - first))
[ "$frames" -gt 0 ] || { echo "no frames were shown" >&2; exit 1; }
echo "flight through $(basename "$catalogue") in a 170 x 60 tmux pane, $([ ${#colour[@]} -gt 0 ] && echo "24-bit colour" || echo '256 colours'), $([ "${SWEEP:-1}" = 0 ] && echo 'the mouse still' || echo 'the mouse sweeping')"
# A column of the pane is 960 / 170 mickeys, a thousandth of a radian each.
awk -v b="$bytes" -v n="$frames" -v us=$((end - start)) -v c="$steps" 'BEGIN {
  s = us / 1e6
  printf "%d bytes in %d frames (%.1f s, %.1f frames a second)\n", b, n, s, n / s
  if (c > 0) printf "the mouse moved %.0f columns a second (the view turns %.2f radian a second)\n", c / s, c / s * 960 / 170 / 1000
  printf "bytes a frame: %.0f\n", b / n
  printf "kB/s: %.1f\n", b / s / 1000 }'
