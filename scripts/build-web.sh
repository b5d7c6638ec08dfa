#!/usr/bin/env bash
# Builds the web page with Emscripten into build-web/site/ (or the folder
# given as the first argument's build directory: scripts/build-web.sh DIR
# builds in DIR and leaves the site in DIR/site): index.html, its script and
# style, talvex.js, talvex.wasm and the bundled catalogue as talvex.dat.
# The folder is a static site: serve it from anywhere (scripts/serve-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-web}
if ! command -v emcmake >/dev/null; then
  echo "build-web.sh: emcmake not found; scripts/deps.sh installs Debian's emscripten" >&2
  exit 1
fi
# Emscripten's tools run on node with the JavaScript modules Debian ships
# (acorn and friends); a node that is not Debian's needs to be told where.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# MinSizeRel (-Os): the program is small and waits most of a frame, so its
# size on the first load counts for more than its speed.
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$dir" -j "${JOBS:-4}"
echo "web site: $dir/site"
