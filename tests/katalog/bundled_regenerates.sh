#!/usr/bin/env bash
# Regenerates data/talvex.dat with scripts/make-catalogue.sh into a scratch
# file and compares the bytes. Skipped (status 77) unless the stars.dat that
# the bundled file was made from is installed; in CI (CI set) that fails.
# Usage: bundled_regenerates.sh TALVEX-KATALOG SOURCE-DIR
set -euo pipefail
katalog=$1
source_dir=$2
made_from="5:3.6.2-2"  # kstars-data of Debian 12, named in docs/catalogue.md
version=$(dpkg-query -W -f='${Version}' kstars-data 2>/dev/null || true)
if [ ! -r /usr/share/kstars/stars.dat ] || [ "$version" != "$made_from" ]; then
  echo "skipped: kstars-data $made_from is not installed (found: ${version:-none})"
  # The test command installs it, so in CI a missing package is a failure.
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
TALVEX_KATALOG=$katalog "$source_dir/scripts/make-catalogue.sh" "$scratch/talvex.dat"
cmp "$scratch/talvex.dat" "$source_dir/data/talvex.dat"
echo "bundled_regenerates: the same bytes as data/talvex.dat"
