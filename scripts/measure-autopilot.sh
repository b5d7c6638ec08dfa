#!/usr/bin/env bash
# Prints the autopilot's figures: ten minutes of flight (30000 frames) on the
# bundled catalogue and on two skies unlike it, flown in-process
# (build/autopilot_figures); then the same flight through the bundled
# catalogue measured again from its pixels alone by
# scripts/autopilot_figures.py, the script that measures recorded frames.
#
#   scripts/measure-autopilot.sh [BUILD_DIR] [SEED]      (defaults: build 1)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seed=${2:-1}
figures=$build/autopilot_figures
[ -x "$figures" ] || { echo "no $figures: build first (scripts/build.sh $build)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
"$figures" --seed "$seed" --raw 0 "$scratch/bundled.raw" data/talvex.dat || status=$?
echo
echo "The bundled flight again, measured from its 30000 frames' pixels:"
/usr/bin/python3 scripts/autopilot_figures.py "$scratch/bundled.raw"
exit $status
