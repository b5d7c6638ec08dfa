#!/usr/bin/env bash
# Runs talvex-katalog as a user would: --help, --version, a conversion from
# a file and from standard input, a failure.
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

version=$("$katalog" --version) || fail "--version ended with status $?"
[[ $version =~ ^talvex-katalog\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
grep -q -- "--version" "$scratch/help" || fail "--help does not list --version"

cd "$scratch"
cp "$fixtures/mini_stars.dat" .

# -i - reads standard input, plain or gzipped, a pipe or a file.
"$katalog" -i - -p 1 -R off -P sun -o stdin.dat <mini_stars.dat >out 2>err ||
  fail "-i - ended with status $?: $(cat err)"
# The same records, the title naming standard input.
same_but_title() {
  cmp <(tail -n +2 stdin.dat) <(tail -n +2 "$fixtures/mini_stars.expected") || fail "$1 wrote other records"
  head -n 1 stdin.dat | grep -q ', from standard input (KStars' || fail "$1: title $(head -n 1 stdin.dat)"
}
same_but_title "-i -"
gzip -c mini_stars.dat | "$katalog" -i - -p 1 -R off -P sun -o stdin.dat >out 2>err ||
  fail "-i - from a pipe of gzip ended with status $?: $(cat err)"
same_but_title "-i - of gzip"
grep -q 'wrote 11 stars to stdin.dat' out || fail "-i -: no report: $(cat out)"
status=0
printf 'ra,dec,dist,mag\n1,2,x,4\n' | "$katalog" -i - -o stdin.dat >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "a bad row on standard input ended with status $status"
grep -qx 'talvex-katalog: standard input:2: column dist is not a number: "x"' err ||
  fail "a bad row on standard input: $(cat err)"
rm stdin.dat
"$katalog" -i mini_stars.dat -p 1 --repeat=off -P sun >out 2>err || fail "conversion ended with status $?"
cmp talvex.dat "$fixtures/mini_stars.expected" || fail "talvex.dat differs from mini_stars.expected"
grep -q 'warning: the viewer will show 1 of the 11 stars written' err ||
  fail "no warning for 11 stars written once: $(cat err)"

# By default the 11 stars are repeated (the first 9 times, the rest 8 times)
# so that the viewer shows them all, and nothing needs a warning.
"$katalog" -i mini_stars.dat -p 1 >out 2>err || fail "conversion ended with status $?"
[ ! -s err ] || fail "conversion printed on standard error: $(cat err)"
[ "$(wc -l <talvex.dat)" -eq $((2 + 8 * 11 + 1)) ] || fail "talvex.dat has $(wc -l <talvex.dat) lines"

# -o - writes the catalogue to standard output and the report to standard error.
"$katalog" -i mini_stars.dat -p 1 -R off -P sun -o - >stdout.dat 2>err || fail "-o - ended with status $?"
cmp stdout.dat "$fixtures/mini_stars.expected" || fail "-o - wrote other bytes"
grep -q 'wrote 11 stars to -' err || fail "-o -: no report on standard error: $(cat err)"
# /dev/stdout into a pipe is written in place (never replaced).
"$katalog" -i mini_stars.dat -p 1 -R off -P sun -o /dev/stdout 2>err | cat >piped.dat ||
  fail "-o /dev/stdout ended with status $?"
cmp piped.dat "$fixtures/mini_stars.expected" || fail "-o /dev/stdout wrote other bytes"
rm stdout.dat piped.dat
cp "$fixtures/mini_stars.expected" talvex.dat

status=0
"$katalog" -i missing.dat -o other.dat >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "a missing input ended with status $status, not 1"
grep -q 'missing.dat' err || fail "the message does not name the file: $(cat err)"
[ ! -e other.dat ] || fail "other.dat was written"
[ "$(ls | sort | tr '\n' ' ')" = "err help mini_stars.dat out talvex.dat " ] ||
  fail "files left behind: $(ls)"
echo "katalog_runs: ok"
