#!/usr/bin/env bash
# Builds the viewer and the converter (nothing else: no tests, benchmark or
# fuzzers), installing only what that takes, then flies through the bundled
# catalogue (data/talvex.dat). Arguments go to talvex (--help, --version).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target talvex talvex-katalog
cd data
exec ../build/talvex "$@"
