#!/usr/bin/env bash
# Figures of talvex-katalog on synthetic catalogues in Gaia's layout (the
# columns of a Gaia archive result: source_id, ra, dec, parallax,
# parallax_over_error, phot_g_mean_mag, bp_rp), made here and removed after:
#
#   plain CSV      the conversion against `wc -l` of the same file    goal: within 10x
#   gzip           the same rows gzipped, against `zcat FILE | wc -l` goal: within 1.3x
#   many files     16 plain files read 4 at a time against one by one goal: 3x faster
#   memory         peak resident size from 1 to 100 million rows     goal: flat, < 20 MB
#                  (read from a pipe: the same block of rows over and over)
#   pandas         read_csv of the same file with the same selection (only where
#                  python3-pandas is installed)
#
# Every conversion is the default one (the flight's 16001 nearest stars, the
# quality cut at parallax_over_error 5), each timed as the best of RUNS runs
# (default 3), one after the other, the file in the page cache.
#
# Usage: bench/katalog_bench.sh [TALVEX-KATALOG] [ROWS] [SCRATCH-DIR]
#   defaults: build/talvex-katalog, 10000000 rows, $TMPDIR or /tmp
#   MEMORY_ROWS="1000000 10000000 100000000" sets the memory steps.
set -euo pipefail
cd "$(dirname "$0")/.."
katalog=$(realpath "${1:-build/talvex-katalog}")
rows=${2:-10000000}
runs=${RUNS:-3}
memory_rows=${MEMORY_ROWS:-"1000000 10000000 100000000"}
[ -x "$katalog" ] || { echo "no $katalog: build first (scripts/build.sh)" >&2; exit 1; }
scratch=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/katalog-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

header=source_id,ra,dec,parallax,parallax_over_error,phot_g_mean_mag,bp_rp
# ROWS rows from row FIRST on; the values follow from the row number alone,
# so every run makes the same file. About one row in ten is cut by the
# quality (parallax not above 0, or parallax_over_error below 5). source_id
# has Gaia's 19 digits, printed in two parts: mawk's %d stops at 2147483647.
make_rows() {
  awk -v first="$1" -v n="$2" 'BEGIN {
    for (i = first; i < first + n; i++) {
      p = (i * 7919 % 100000) / 1000.0 - 0.49;
      printf "%d%09d,%.9f,%.9f,%.4f,%.2f,%.4f,%.4f\n", 1000000000 + i % 1000000000,
        i * 7919 % 1000000000,
        (i * 7919 % 3600000) / 10000.0, (i * 104729 % 1800000) / 10000.0 - 90.0, p,
        (i * 31 % 5000) / 100.0, 3 + (i * 13 % 1800) / 100.0, (i % 400) / 100.0;
    }}'
}

# The best elapsed seconds of RUNS runs of a command (given as arguments).
best_of() {
  local best=
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}
# Arithmetic and comparisons of decimal numbers (awk, so nothing to install).
calc() { awk "BEGIN { print ($1) }"; }
ratio() { printf '%.2f' "$(calc "$1 / $2")"; }
verdict() { [ "$(calc "$1 $2")" = 1 ] && echo "met" || echo "NOT met"; }

echo "talvex-katalog: $katalog"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "making $rows rows in Gaia's layout..."
csv=$scratch/gaia.csv
{ echo "$header"; make_rows 1 "$rows"; } >"$csv"
bytes=$(stat -c %s "$csv")
gzip -6 -c "$csv" >"$csv.gz"
echo "input: $rows rows, $bytes bytes; gzipped $(stat -c %s "$csv.gz") bytes"
cat "$csv" "$csv.gz" >/dev/null  # into the page cache

echo "== plain CSV"
t_wc=$(best_of wc -l "$csv")
t_plain=$(best_of "$katalog" -i "$csv" -o "$scratch/out.dat")
t_one=$(best_of "$katalog" -i "$csv" -o "$scratch/out1.dat" -j 1)
/usr/bin/time -f '%M' -o "$scratch/rss" "$katalog" -i "$csv" -o "$scratch/a.dat" >"$scratch/report" 2>/dev/null
"$katalog" -i "$csv" -o "$scratch/b.dat" -j 1 >/dev/null 2>&1
cmp -s "$scratch/a.dat" "$scratch/b.dat" && same=yes || same=NO
echo "  $(cat "$scratch/report")"
echo "  wc -l: $t_wc s; talvex-katalog: $t_plain s ($(ratio "$t_plain" "$t_wc")x wc -l;" \
     "$(printf '%.0f' "$(calc "$bytes / $t_plain / 1000000")") MB/s," \
     "$(printf '%.1f' "$(calc "$rows / $t_plain / 1000000")") M rows/s), one reader: $t_one s" \
     "($(ratio "$t_one" "$t_wc")x); the same bytes either way: $same; peak memory with all" \
     "readers $(( $(cat "$scratch/rss") / 1024 )) MB"
echo "  goal: within 10x of wc -l: $(verdict "$t_plain" "<= 10 * $t_wc")"

echo "== gzip"
t_zcat=$(best_of sh -c "zcat '$csv.gz' | wc -l")
t_gzip=$(best_of "$katalog" -i "$csv.gz" -o "$scratch/gz.dat")
"$katalog" -i "$csv.gz" -o "$scratch/gz.dat" >/dev/null 2>&1
cmp -s <(tail -n +2 "$scratch/gz.dat") <(tail -n +2 "$scratch/a.dat") && same=yes || same=NO
echo "  zcat | wc -l: $t_zcat s; talvex-katalog: $t_gzip s ($(ratio "$t_gzip" "$t_zcat")x);" \
     "the same stars as from the plain file: $same"
echo "  goal: within 1.3x of zcat | wc -l: $(verdict "$t_gzip" "<= 1.3 * $t_zcat")"

# Plain files, each one piece, so that one by one is one core at work.
echo "== many files: 16 files of $((rows / 16)) rows"
mkdir "$scratch/parts"
for p in $(seq 0 15); do
  { echo "$header"; make_rows $((1 + p * (rows / 16))) $((rows / 16)); } \
    >"$scratch/parts/part$(printf %02d "$p").csv"
done
cat "$scratch/parts/"* >/dev/null
t_j1=$(best_of "$katalog" -i "$scratch/parts" -o "$scratch/j1.dat" -j 1)
t_j4=$(best_of "$katalog" -i "$scratch/parts" -o "$scratch/j4.dat" -j 4)
"$katalog" -i "$scratch/parts" -o "$scratch/j1.dat" -j 1 >/dev/null 2>&1
"$katalog" -i "$scratch/parts" -o "$scratch/j4.dat" -j 4 >/dev/null 2>&1
cmp -s "$scratch/j1.dat" "$scratch/j4.dat" && same=yes || same=NO
echo "  one by one (-j 1): $t_j1 s; 4 at a time (-j 4): $t_j4 s ($(ratio "$t_j1" "$t_j4")x faster);" \
     "the same bytes: $same"
echo "  goal: at least 3x faster on 4 cores: $(verdict "$t_j1" ">= 3 * $t_j4")"
rm -rf "$scratch/parts" "$csv.gz"

echo "== memory: the rows read from a pipe (the first $rows rows, over and over)"
body=$scratch/body.csv
tail -n +2 "$csv" >"$body"
rm -f "$csv"
peaks=()
for n in $memory_rows; do
  copies=$(( (n + rows - 1) / rows ))
  start=$(date +%s.%N)
  { echo "$header"; if [ "$n" -lt "$rows" ]; then head -n "$n" "$body"; else
      for _ in $(seq "$copies"); do cat "$body"; done; fi; } |
    /usr/bin/time -f '%M' -o "$scratch/rss" "$katalog" -i /dev/stdin -o "$scratch/m.dat" >/dev/null 2>/dev/null
  end=$(date +%s.%N)
  rss=$(cat "$scratch/rss")
  peaks+=("$rss")
  shown=$n; [ "$n" -ge "$rows" ] && shown=$((copies * rows))
  echo "  $shown rows: peak $((rss / 1024)) MB ($rss kB) in $(printf '%.1f' "$(calc "$end - $start")") s"
done
most=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
least=$(printf '%s\n' "${peaks[@]}" | sort -n | head -1)
echo "  spread: $(( (most - least) / 1024 )) MB; goal: flat and under 20 MB:" \
     "$(verdict "$most" "< 20 * 1024")"

if /usr/bin/python3 -c 'import pandas' 2>/dev/null; then
  echo "== pandas (the same selection: nearest 16001 with parallax > 0 and parallax_over_error >= 5)"
  head -n "$((rows < 2500000 ? rows : 2500000))" "$body" | { echo "$header"; cat; } >"$scratch/p.csv"
  t_pd=$(best_of /usr/bin/python3 -c "
import pandas as pd
d = pd.read_csv('$scratch/p.csv')
d = d[(d.parallax > 0) & (d.parallax_over_error >= 5)]
d.nlargest(16001, 'parallax')")
  t_k=$(best_of "$katalog" -i "$scratch/p.csv" -o "$scratch/p.dat" -j 1)
  echo "  $(wc -l <"$scratch/p.csv") lines: pandas $t_pd s, talvex-katalog (one reader) $t_k s" \
       "($(ratio "$t_pd" "$t_k")x faster)"
else
  echo "== pandas: not installed (python3-pandas), skipped"
fi
