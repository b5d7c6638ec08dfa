#!/usr/bin/env bash
# Builds talvex and flies through the bundled catalogue (data/talvex.dat).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
cd data
exec ../build/talvex
