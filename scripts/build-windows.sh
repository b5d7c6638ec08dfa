#!/usr/bin/env bash
# Builds talvex for 64-bit Windows with MinGW-w64 (cross-compiled on Debian)
# into build-windows/ (or the folder given): talvex.exe, talvex.scr (the
# screensaver) and talvex-katalog.exe, linked statically so that they need
# no DLL; then the portable zip and the installer (NSIS) in its packages/.
#   scripts/build-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
dir=${1:-build-windows}
SECONDS=0
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "${JOBS:-4}"
cmake --build "$dir" --target windows_packages
echo "windows build: $dir/ (packages in $dir/packages/) in $SECONDS s"
