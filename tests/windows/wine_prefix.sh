#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests share, afresh (wineboot -i, with
# Mono and Gecko not asked for), and says how long that took; with "remove",
# ends its Wine server and removes it.
#   wine_prefix.sh DIR [remove]
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ -d "$prefix" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
[ "${2:-}" = remove ] && exit 0
SECONDS=0
timeout 300 wine wineboot -i >/dev/null 2>&1 || true
timeout 120 wineserver -w
[ -f "$prefix/system.reg" ] || { echo "wine_prefix.sh: wineboot made no prefix in $prefix" >&2; exit 1; }
echo "wine prefix made in $SECONDS s"
