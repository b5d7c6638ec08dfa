#!/usr/bin/env bash
# Makes the Debian package of talvex (build-deb/talvex_VERSION_ARCH.deb) as
# Debian builds its packages: CMake's build type None with dpkg-buildflags'
# compiler and linker flags (hardening included), then CPack, then lintian.
#   scripts/package.sh [BUILD_DIR]
# Install the result with: sudo apt install ./build-deb/talvex_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

dir=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))"
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/talvex_*.deb)
lintian --pedantic --info "$deb" && echo "lintian: no errors or warnings in $deb"
