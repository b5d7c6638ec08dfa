#!/usr/bin/env bash
# Installs the Debian packages talvex needs to build, run and test, when
# they are missing (with sudo when not root).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils tmux libx11-dev
  clang libclang-rt-14-dev python3 strace
  man-db desktop-file-utils librsvg2-bin dpkg-dev lintian
  kstars-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
