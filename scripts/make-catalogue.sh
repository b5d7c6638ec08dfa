#!/usr/bin/env bash
# Makes the catalogue that comes with talvex, data/talvex.dat (or the file
# given), from the star catalogue of Debian's kstars-data package: the 16001
# stars nearest the Sun (within about 55 pc, the records the viewer samples
# from), in units of 8 pc, galactic frame with +x toward the galactic centre,
# the origin 30 pc before the Sun. The viewer starts half a unit before the
# origin looking along +x: inside the field near its edge, looking across it
# through the Sun's neighbourhood, so the stars stream past within seconds.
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

"$katalog" --input "$stars" --order nearest --max-count 16001 --unit 8 --frame galactic \
  --look-galactic 0,0 --origin -30 --output "$output"
