#!/usr/bin/env bash
# How a catalogue converted with no options flies: converts the KStars
# catalogue (/usr/share/kstars/stars.dat, when installed), the 150-star CSV
# of the converter's tests and any catalogue given, each with no options,
# and flies through each with scripts/measure sky, the script that
# measured the bundled sky (the first frame, the stars streaming past on the
# fast flight, the turning). Goal: at least 40 stars in the first frame and a
# third of the stars streaming past within 15 s.
#
# Usage: bench/katalog_flight.sh [BUILD_DIR] [CATALOGUE...]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
katalog=$build/talvex-katalog
[ -x "$katalog" ] && [ -x "$build/talvex" ] || { echo "build first (scripts/build.sh $build)" >&2; exit 1; }
inputs=()
[ -r /usr/share/kstars/stars.dat ] && inputs+=(/usr/share/kstars/stars.dat)
inputs+=(tests/katalog/data/nearest150.csv "$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for input in "${inputs[@]}"; do
  n=$(( $(ls "$scratch" | wc -l) + 1 ))
  out=$scratch/$n.dat
  echo "=== $input, converted with no options"
  "$katalog" -i "$input" -o "$out"
  sed -n '2s/.*; placed for the flight/placed for the flight/p' "$out" | tr -d '\r'
  scripts/measure sky "$build" "$out"
done
