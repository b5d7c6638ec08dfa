#!/usr/bin/env bash
# What a frame of the window costs the processor: talvex.exe under Wine
# beside the Linux program's SDL window, on the same virtual X server, both
# flown by the autopilot for SECONDS (default 10) with the bundled
# catalogue. CPU is the process's own user + system time (and, for Wine,
# its wineserver's), divided by the frames shown. Wine is not Windows: the
# figure is a report, not a goal.
#   scripts/measure wine-frame [BUILD_DIR] [WINDOWS_BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/xvfb.bash
build=$(realpath "${1:-build}")
windows=$(realpath "${2:-build-windows}")
seconds=${3:-10}
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb "$scratch"
export DISPLAY=$display
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot -i >/dev/null 2>&1; wineserver -w
cp data/talvex.dat "$scratch/"
cd "$scratch"

# CPU seconds (user + system) of a process, from /proc.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }

# The wineserver of this prefix (not another one running on the machine).
wineserver_of_prefix() {
  local p
  for p in $(pgrep -x 'wineserver|wineserver64' || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$p"
      return
    fi
  done
}

# fly NAME COMMAND...: runs it for the time given, then ends it; prints
# the CPU of a frame.
fly() {
  local name=$1; shift
  rm -f times
  sleep 1 | TALVEX_AUTOPILOT=1 TALVEX_FRAME_TIMES=times "$@" >/dev/null 2>&1 &
  local pid=$!  # the program itself: env and wine exec it
  for _ in $(seq 100); do
    [ -s times ] && break
    sleep 0.1
  done
  local server
  server=$(wineserver_of_prefix)
  local frames0 cpu0 server0=0
  frames0=$(wc -l <times); cpu0=$(cpu_of "$pid")
  [ "$name" = talvex.exe ] && [ -n "$server" ] && server0=$(cpu_of "$server")
  sleep "$seconds"
  local frames1 cpu1 server1=0
  frames1=$(wc -l <times); cpu1=$(cpu_of "$pid")
  [ "$name" = talvex.exe ] && [ -n "$server" ] && server1=$(cpu_of "$server")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v f=$((frames1 - frames0)) -v c="$cpu1" -v c0="$cpu0" -v s="$server1" -v s0="$server0" -v n="$name" \
    'BEGIN { printf "%-12s %4d frames, %.2f ms of CPU a frame (%.2f ms of it the wineserver)\n", n, f, 1000 * (c - c0 + s - s0) / f, 1000 * (s - s0) / f }'
  sleep 1
}
fly "$build/talvex" env SDL_VIDEODRIVER=x11 "$build/talvex"
fly talvex.exe wine "$windows/talvex.exe"
