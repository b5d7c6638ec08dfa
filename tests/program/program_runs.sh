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

# No catalogue: after the program's own line, the host says on standard
# error in one line where it looked and how to fly the bundled catalogue;
# standard output and the status stay the program's, and the way it names
# does fly. Also for a directory whose name needs quoting, and for a
# talvex.dat that is a directory.
way_home() {
  local name=$1 dir=$2 why=$3
  (cd "$dir" && printf 'x' | timeout 20 "$talvex" >"$scratch/out.txt" 2>"$scratch/err.txt")
  local status=$? line way
  line=$(cat err.txt)
  way=${line#*; to fly the bundled stars: }
  local want_start="talvex: cannot open talvex.dat in $4 ($why); to fly the bundled stars: cd "
  printf "${opening}Chyba pri otevirani souboru talvex.dat" >want.txt
  if [ "$status" != 0 ] || ! cmp -s out.txt want.txt || [ "$(wc -l <err.txt)" != 1 ] ||
    [ "${line#"$want_start"}" = "$line" ]; then
    echo "FAIL way_home_$name: status $status, stderr: $line"
    failures=$((failures + 1))
  elif ! (cd / && printf 'x\033' | timeout 20 bash -c "$way" 2>&1 | grep -q 'Nacteno: 2000 z 16001 hvezd'); then
    echo "FAIL way_home_$name: the way named does not fly: $way"
    failures=$((failures + 1))
  else
    echo "ok   way_home_$name: $line"
    passes=$((passes + 1))
  fi
}
mkdir -p empty "odd 'name'"$'\n'"x" dir_catalogue/talvex.dat
way_home empty_directory empty 'No such file or directory' "$scratch/empty"
way_home quoted_directory "odd 'name'"$'\n'"x" 'No such file or directory' "'$scratch/odd '\\''name'\\''?x'"
way_home catalogue_is_a_directory dir_catalogue 'Is a directory' "$scratch/dir_catalogue"

# A catalogue of no complete record ends after the loader's own output.
printf '#Jen titulek\r\n# a\r\n1 2\r\n' >talvex.dat
printf "${opening}Jen titulek\n." >want.txt
check no_record 0 want.txt ''
# The catalogue was there: no way home is offered.
if [ -s err.txt ]; then
  echo "FAIL no_record_says_no_way_home: $(cat err.txt)"; failures=$((failures + 1))
fi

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

# The host answers --help and --version itself, in English, with status 0,
# before anything is loaded: the catalogue here is a FIFO nobody writes, so
# opening it would hang the run. Other command lines are ignored.
# host NAME EXPECTED-STATUS STDOUT-PATTERN STDERR-PATTERN [ENV=VALUE...] -- ARGS...
# (STDOUT-PATTERN "nothing": no output at all; STDERR-PATTERN empty: none)
host() {
  local name=$1 want_status=$2 out_pattern=$3 err_pattern=$4
  shift 4
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  env "${vars[@]}" timeout 10 "$talvex" "$@" </dev/null >out.txt 2>err.txt
  local status=$?
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: status $status, expected $want_status; stderr: $(head -c 300 err.txt)"
    failures=$((failures + 1))
  elif if [ "$out_pattern" = nothing ]; then [ -s out.txt ]; else ! grep -Eq "$out_pattern" out.txt; fi; then
    echo "FAIL $name: standard output does not match $out_pattern:"; head -5 out.txt
    failures=$((failures + 1))
  elif [ -n "$err_pattern" ] && { [ "$(wc -l <err.txt)" != 1 ] || ! grep -Eq "$err_pattern" err.txt; }; then
    echo "FAIL $name: standard error is not one line matching $err_pattern:"; cat err.txt
    failures=$((failures + 1))
  elif [ -z "$err_pattern" ] && [ -s err.txt ]; then
    echo "FAIL $name: standard error: $(cat err.txt)"
    failures=$((failures + 1))
  elif grep -q 'Nacitam' out.txt; then
    echo "FAIL $name: the catalogue was loaded"
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

rm -f talvex.dat
mkfifo talvex.dat
host help 0 '^Usage: talvex' '' -- --help
host version 0 '^talvex [0-9]+\.[0-9]+\.[0-9]+$' '' -- --version
host help_before_a_bad_setting 0 '^Usage: talvex' '' TALVEX_DISPLAY=bogus -- --help
host bad_display 2 nothing '^talvex: TALVEX_DISPLAY=bogus: it can be window or terminal$' \
  TALVEX_DISPLAY=bogus --
host bad_console 2 nothing '^talvex: TALVEX_CONSOLE=tty: ' TALVEX_CONSOLE=tty --
host record_under_a_file 2 nothing '^talvex: TALVEX_RECORD=/dev/null/frames: /dev/null is not a directory$' \
  TALVEX_RECORD=/dev/null/frames --
host frame_times_without_directory 2 nothing "^talvex: TALVEX_FRAME_TIMES=$scratch/no/times.txt: " \
  TALVEX_FRAME_TIMES="$scratch/no/times.txt" --
host frame_times_into_a_directory 2 nothing "^talvex: TALVEX_FRAME_TIMES=$scratch: .* is a directory$" \
  TALVEX_FRAME_TIMES="$scratch" --
host control_bytes_not_echoed 2 nothing '^talvex: TALVEX_DISPLAY=\?\[2J: ' TALVEX_DISPLAY=$'\e[2J' --
rm -f talvex.dat

# The help tells the catalogue, the keys and mouse, the exit statuses and
# the settings; every line fits 80 columns.
"$talvex" --help >out.txt
for told in 'talvex\.dat' 'mouse' 'left button held' 'Esc ' 'space' 'PrintScreen' 'Exit status' \
    '^  0  ' '^  1  ' '^  2  '; do
  grep -q -- "$told" out.txt || { echo "FAIL help_tells: no $told"; failures=$((failures + 1)); }
done
for setting in TALVEX_DISPLAY TALVEX_CONSOLE TALVEX_RECORD TALVEX_FRAME_TIMES; do
  grep -q "^  $setting=" out.txt || { echo "FAIL help_lists_settings: $setting missing"; failures=$((failures + 1)); }
done
if awk 'length > 80 { bad = 1 } END { exit !bad }' out.txt; then
  echo "FAIL help_fits_80_columns"; failures=$((failures + 1))
fi

# Any other command line is ignored, as the program always ignored it; a
# setting that is no setting of the host is named on standard error and
# otherwise ignored; empty settings are as if not made.
printf "${opening}Chyba pri otevirani souboru talvex.dat" >want.txt
for args in "--help extra" "--versions" "-h" "--" "--help=1"; do
  # shellcheck disable=SC2086
  printf 'x' | timeout 20 "$talvex" $args >out.txt 2>err.txt
  status=$?
  if [ "$status" = 0 ] && cmp -s out.txt want.txt && [ "$(wc -l <err.txt)" = 1 ] &&
    grep -q '^talvex: cannot open talvex.dat in ' err.txt; then
    echo "ok   arguments_ignored: $args"; passes=$((passes + 1))
  else
    echo "FAIL arguments_ignored: $args: status $status"; failures=$((failures + 1))
  fi
done
printf 'x' | TALVEX_DISPLY=terminal TALVEX_RECORD= TALVEX_DISPLAY= timeout 20 "$talvex" >out.txt 2>err.txt
status=$?
if [ "$status" = 0 ] && cmp -s out.txt want.txt &&
   [ "$(head -1 err.txt)" = "talvex: TALVEX_DISPLY is no setting of talvex; left alone" ] &&
   [ "$(wc -l <err.txt)" = 2 ] && grep -q '^talvex: cannot open talvex.dat in ' err.txt; then
  echo "ok   unknown_setting_named"; passes=$((passes + 1))
else
  echo "FAIL unknown_setting_named: status $status, stderr $(cat err.txt)"; failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
