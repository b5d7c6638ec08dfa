#!/usr/bin/env bash
# Makes the catalogue that comes with talvex, data/talvex.dat (or the file
# given), from the star catalogue of Debian's kstars-data package: the 32767
# brightest stars with a parallax of at least 1 mas (within 1000 pc).
# Installs kstars-data when it is missing (with sudo when not root) and
# builds talvex-katalog into build/ unless TALVEX_KATALOG names one.
# Running it again gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-data/talvex.dat}
stars=/usr/share/kstars/stars.dat
made_from="5:3.6.2-2"  # the kstars-data version data/talvex.dat was made from

if ! dpkg-query -W -f='${Status}' kstars-data 2>/dev/null | grep -q 'install ok installed'; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: kstars-data"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends kstars-data
fi
version=$(dpkg-query -W -f='${Version}' kstars-data)
if [ "$version" != "$made_from" ]; then
  echo "Note: kstars-data is $version here; data/talvex.dat was made from $made_from," \
       "so the result may differ from it." >&2
fi

katalog=${TALVEX_KATALOG:-}
if [ -z "$katalog" ]; then
  scripts/deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target talvex-katalog -j "$(nproc)" >/dev/null
  katalog=build/talvex-katalog
fi

"$katalog" --input "$stars" --min-parallax 1 --max-count 32767 --output "$output"
