#!/usr/bin/env bash
# Serves the web page (build-web/site/, built by scripts/build-web.sh) on
# http://127.0.0.1:8000/ for a local try; the first argument picks another
# port, the second another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
site=${2:-build-web/site}
[ -f "$site/index.html" ] || scripts/build-web.sh
echo "talvex: http://127.0.0.1:$port/  (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
