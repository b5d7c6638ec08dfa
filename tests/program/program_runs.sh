#!/usr/bin/env bash
# The whole program from start to the key wait, run as a process in a scratch
# directory with piped keys: the console text of each outcome, byte for byte,
# and the exit status.
set -u
talvex=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export SDL_VIDEODRIVER=offscreen
unset DISPLAY WAYLAND_DISPLAY TALVEX_RECORD
failures=0
passes=0

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT-FILE KEYS
check() {
  local name=$1 want_status=$2 want=$3 keys=$4
  printf "$keys" | timeout 20 "$talvex" >out.txt 2>err.txt
  local status=$?
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: status $status, expected $want_status; stderr: $(cat err.txt)"
    failures=$((failures + 1))
  elif ! cmp -s out.txt "$want"; then
    echo "FAIL $name: output differs"
    od -c "$want" | head -20
    echo "-- got:"
    od -c out.txt | head -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

opening='Nacitam ze souboru: talvex.dat\n\n\n'
credit='talvex, 2026, napsali autori projektu talvex <talvex@example.org>'

# No catalogue: the open error is the last output; no key is awaited.
printf "${opening}Chyba pri otevirani souboru talvex.dat" >want.txt
check missing_catalogue 0 want.txt 'x'

# A catalogue of no complete record ends after the loader's own output.
printf '#Jen titulek\r\n# a\r\n1 2\r\n' >talvex.dat
printf "${opening}Jen titulek\n." >want.txt
check no_record 0 want.txt ''

# A good catalogue: the loader's output, the report, the credit line; the
# key wait takes x, the flight takes Esc and ends with status 1.
{ printf '#Zkusebni katalog\r\n'; for n in $(seq 1 20); do printf '%d 0.1 -0.2 5\r\n' "$n"; done; printf '# konec\r\n'; } >talvex.dat
printf "${opening}Zkusebni katalog\n.\n\n\nNacteno: 2000 z 20 hvezd\n\n${credit}" >want.txt
check report_then_flight 1 want.txt 'x\033'

# Esc at the key wait does not end the flight; the next Esc does.
check escape_at_the_wait 1 want.txt '\033\033'

# An extended key: the wait takes its 0, the flight reads the second code.
check extended_key_at_the_wait 1 want.txt '\000\033'

# Fewer records than the table holds still report 2000 of N.
printf '1 2 3 4\r\n' >talvex.dat
printf "${opening}\n\n\nNacteno: 2000 z 1 hvezd\n\n${credit}" >want.txt
check one_record 1 want.txt 'x\033'

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
