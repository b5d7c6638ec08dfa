#!/usr/bin/env bash
# Builds talvex with its tests and benchmark into build/ (or the directory
# given), installing what the build needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=ON -DTALVEX_BENCH=ON "$@" >/dev/null
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
