#!/usr/bin/env bash
# Runs talvex-katalog as a user would: --help, a conversion, a failure.
# Usage: katalog_runs.sh TALVEX-KATALOG FIXTURE-DIR
set -euo pipefail
katalog=$1
fixtures=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$katalog" --help >"$scratch/help" || fail "--help ended with status $?"
for option in --min-parallax --unit --frame --look-radec --look-galactic --origin --order; do
  grep -q -- "$option" "$scratch/help" || fail "--help does not list $option"
done

cd "$scratch"
cp "$fixtures/mini_stars.dat" .
"$katalog" -i mini_stars.dat -p 1 >out 2>err || fail "conversion ended with status $?"
cmp talvex.dat "$fixtures/mini_stars.expected" || fail "talvex.dat differs from mini_stars.expected"
[ ! -s err ] || fail "conversion printed on standard error: $(cat err)"

status=0
"$katalog" -i missing.dat -o other.dat >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "a missing input ended with status $status, not 1"
grep -q 'missing.dat' err || fail "the message does not name the file: $(cat err)"
[ ! -e other.dat ] || fail "other.dat was written"
[ "$(ls | sort | tr '\n' ' ')" = "err help mini_stars.dat out talvex.dat " ] ||
  fail "files left behind: $(ls)"
echo "katalog_runs: ok"
