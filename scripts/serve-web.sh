#!/usr/bin/env bash
# Serves the web page (build-web/site/, built by scripts/build-web.sh) on
# http://127.0.0.1:8000/ for a local try; the first argument picks another
# port, the second another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
site=${2:-build-web/site}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || (( port < 1 || port > 65535 )); then
  echo "serve-web.sh: $port is no port number (1 to 65535)" >&2
  exit 2
fi
[ -f "$site/index.html" ] || scripts/build-web.sh
# A port already in use is told in one line, not in Python's traceback.
if ! python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
  echo "serve-web.sh: port $port on 127.0.0.1 is taken (another server?); give another: scripts/serve-web.sh $((port + 1))" >&2
  exit 1
fi
echo "talvex: http://127.0.0.1:$port/  (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
