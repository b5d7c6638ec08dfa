#!/usr/bin/env bash
# Peak memory of talvex-katalog on a large HYG-style CSV: makes a 2,000,001-
# line CSV of about 109 MB (a header and 2,000,000 stars; not kept), converts
# it with /usr/bin/time -v and prints the converter's peak resident set.
# Usage: bench/katalog_memory.sh TALVEX-KATALOG [SCRATCH-DIR]
set -euo pipefail
katalog=$1
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/katalog-memory.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
csv=$scratch/big.csv
# Each row: id, ra (hours), dec (degrees), dist (parsecs), mag, proper name;
# the values follow from the row number alone, so every run makes the same file.
awk 'BEGIN {
  print "id,ra,dec,dist,mag,proper";
  for (i = 1; i <= 2000000; i++)
    printf "%d,%.6f,%.6f,%.4f,%.3f,Star%07d\n", i, (i * 7919 % 86400) / 3600.0,
      (i * 104729 % 180000) / 1000.0 - 90.0, 1 + (i * 31 % 99999) / 100.0,
      (i * 13 % 2000) / 100.0 - 1.5, i;
}' >"$csv"
printf 'input: %s lines, %s bytes\n' "$(wc -l <"$csv")" "$(stat -c %s "$csv")"
/usr/bin/time -v "$katalog" -i "$csv" -o "$scratch/out.dat" 2>"$scratch/time" >/dev/null
grep -E 'Maximum resident set size|Elapsed \(wall clock\)' "$scratch/time"
