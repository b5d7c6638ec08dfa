#!/usr/bin/env bash
# Whole-program flights in a terminal: tmux gives the program a pane of a
# known size (no window is asked for), and the pane's contents show what the
# program drew. Checks that the stars of a small catalogue appear as Braille
# dots where the frame has them, also in a pane smaller than the full
# picture; that the colours and the dots are what the terminal can show
# (the text console, NO_COLOR, a locale that is not UTF-8); that Esc ends
# the flight with status 1 and the terminal as it was, with the load report
# on screen again; that Ctrl+Z gives the terminal back and the resumed
# flight is drawn whole; and that signals restore it.
#
# usage: terminal_flight.sh path/to/talvex [CASE...]   (no case: all of them)
#        terminal_flight.sh --list                     the case names, one a line
# ctest runs each case as an entry of its own.
set -u
cases=(flight hint misspelt truecolor linux_console no_color c_locale small resize ctrl_z edge automatic
  no_window_no_terminal terminal_asked_for_on_a_file captures title autopilot unknown_display
  interrupt terminate hang_up)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${cases[@]}"
  exit 0
fi
talvex=$(realpath "$1")
shift
if [ $# -eq 0 ]; then
  wanted=("${cases[@]}")
else
  wanted=("$@")
fi
for name in "${wanted[@]}"; do
  if ! printf '%s\n' "${cases[@]}" | grep -qx -- "$name"; then
    echo "terminal_flight.sh: no such case: $name" >&2
    exit 2
  fi
done
if ! command -v tmux >/dev/null; then
  echo "FAIL tmux is not installed (scripts/deps.sh installs it)"
  exit 1
fi
export LC_ALL=C.UTF-8  # the pane's characters are counted, not their bytes
unset COLORTERM TALVEX_DISPLAY TALVEX_RECORD
scratch=$(mktemp -d)
# Each pane gets a server of its own, on a socket no other run uses.
servers=0
socket="talvex-terminal-test-$$-0"
tm() { tmux -u -L "$socket" -f /dev/null "$@" 2>/dev/null; }
trap 'tm kill-server; rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
passes=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { echo "ok   $1"; passes=$((passes + 1)); }

# --- The catalogue: stars at chosen pixels. ---------------------------------
# The camera starts at (-500, 0, 0) looking along +x with the eye 500 behind
# it, so a star at depth a (world x = a - 500) lands at view-plane
# x = -y_world * 500 / (a + 500), y = z_world * 500 / (a + 500), on pixel
# column trunc(160 + x) and row trunc(100 - y), in colour trunc(a / 1000).
# Each star is put at the centre of its pixel. The loader keeps records 9,
# 17, 25, ... (every eighth after the first eight), times 1000. The entries
# it does not fill stay at the origin and are plotted in colour 0 on pixel
# (160, 100) after the stars, so no star may stand there.
#   star: column row depth (15500 gives colour 15, white; 4500 colour 4, red)
stars=(
  "1 1 15500" "319 199 15500" "161 99 15500" "40 30 15500" "41 31 15500"
  "250 150 4500" "100 180 15500" "300 10 15500" "2 197 15500" "318 2 4500"
)
records=$((8 * ${#stars[@]} + 1))
{
  printf '# zkusebni hvezdy\r\n'
  for ((k = 1; k <= records; k++)); do
    if ((k >= 9 && (k - 9) % 8 == 0)); then
      read -r px py a <<<"${stars[(k - 9) / 8]}"
      awk -v px="$px" -v py="$py" -v a="$a" 'BEGIN {
        f = (a + 500) / 500
        printf "%.6f %.6f %.6f 1\r\n", (a - 500) / 1000, -(px + 0.5 - 160) * f / 1000, (100 - py - 0.5) * f / 1000 }'
    else
      printf '0 0 0 0\r\n'
    fi
  done
} >talvex.dat

# --- Running the program in a pane. -----------------------------------------
# run.sh NAME [auto]: one flight, with the terminal settings before and
# after, the program's process id and its exit status kept in files NAME.*.
# The terminal is asked for, or with auto chosen because no window can be
# opened (no display server to open it on).
cat >run.sh <<EOF
#!/bin/sh
trap ':' INT
if [ "\${2:-}" = auto ]; then
  unset TALVEX_DISPLAY DISPLAY WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11
else
  export TALVEX_DISPLAY=terminal
fi
stty -g >"\$1.before"
sh -c 'echo \$\$ >"\$0.pid"; exec "\$1"' "\$1" "$talvex"
status=\$?
stty -g >"\$1.after"
echo "\$status" >"\$1.status"
echo "EXIT=\$status"
EOF

# wait_until TEST...: up to 10 s for the command to succeed.
wait_until() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pane_has() { tm capture-pane -p | grep -q -- "$1"; }
pane_colours_have() { tm capture-pane -p -e | grep -q -- "$1"; }
flag_is() { [ "$(tm display -p "#{$1}")" = "$2" ]; }
file_there() { [ -s "$1" ]; }
stopped() { [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = T ]; }

# start_pane COLUMNS ROWS [ENV=VALUE...]: a new server with one pane running
# an interactive shell (for Ctrl+Z and fg), in the scratch directory.
start_pane() {
  tm kill-server
  servers=$((servers + 1))
  socket="talvex-terminal-test-$$-$servers"
  local columns=$1 rows=$2
  shift 2
  tm new-session -d -x "$columns" -y "$rows" \
    "env $* PS1='$ ' bash --norc --noprofile -i" || return 1
  tm send-keys "cd '$scratch'" Enter
}

# fly NAME [auto]: starts a flight and passes the key wait; true once it
# flies.
fly() {
  rm -f "$1".*
  tm send-keys "clear; sh run.sh $1 ${2:-}" Enter
  wait_until pane_has "Nacteno: 2000 z $records hvezd" || return 1
  tm send-keys x
  wait_until flag_is alternate_on 1
}

# --- What the pane must show. -----------------------------------------------
# star_pixels ALPHA: prints "column row" of each star as the program
# projects it with the camera turned to heading ALPHA (radians), the way the
# stars were written into the catalogue (six decimals, times 1000).
star_pixels() {
  printf '%s\n' "${stars[@]}" | awk -v alpha="$1" '{
    f = ($3 + 500) / 500
    X = sprintf("%.6f", ($3 - 500) / 1000) * 1000
    Y = sprintf("%.6f", -($1 + 0.5 - 160) * f / 1000) * 1000
    Z = sprintf("%.6f", (100 - $2 - 0.5) * f / 1000) * 1000
    px = X + 500; py = Y; pz = Z        # relative to the camera at (-500, 0, 0)
    depth = px * cos(alpha) + py * sin(alpha)
    across = px * sin(alpha) - py * cos(alpha)
    gx = int(160 + 500 * across / (depth + 500)); gy = int(100 - 500 * pz / (depth + 500))
    if (depth > -500 && gx > 0 && gx < 320 && gy > 0 && gy < 200) print gx, gy }'
}

# expected_cells COLUMNS ROWS WIDTH HEIGHT [ALPHA]: prints "row col glyph"
# for every cell of a picture of WIDTH x HEIGHT cells centred in the pane.
# The frame's pixels are dealt out evenly to the 2 x 4 dots of the cells.
bit_of=(1 8 2 16 4 32 64 128)  # dots by row, left then right
expected_cells() {
  local columns=$1 rows=$2 width=$3 height=$4 alpha=${5:-0}
  local left=$(((columns - width) / 2)) top=$(((rows - height) / 2))
  declare -A bits=()
  local px py
  while read -r px py; do
    local dx=$((px * 2 * width / 320)) dy=$((py * 4 * height / 200))
    local key="$((top + dy / 4)) $((left + dx / 2))"
    bits[$key]=$((${bits[$key]:-0} | ${bit_of[(dy % 4) * 2 + dx % 2]}))
  done < <(star_pixels "$alpha")
  for key in "${!bits[@]}"; do
    echo "$key $((0x2800 + bits[$key]))"
  done | sort
}

# shown_cells: prints "row col glyph" for every cell of the pane that is not
# blank.
shown_cells() {
  local row=0 line i ch
  while IFS= read -r line; do
    for ((i = 0; i < ${#line}; i++)); do
      ch=${line:i:1}
      [ "$ch" = " " ] || echo "$row $i $(printf '%d' "'$ch")"
    done
    row=$((row + 1))
  done < <(tm capture-pane -p)
  return 0
}

# ascii_cells: the cells of expected_cells as the ASCII dots of a terminal
# without Braille: ' (39) for dots in the cell's upper half only, . (46) in
# its lower half only, : (58) in both.
ascii_cells() {
  awk 'function bit(n, k) { return int(n / 2 ^ k) % 2 }
       { b = $3 - 10240
         upper = bit(b, 0) + bit(b, 1) + bit(b, 3) + bit(b, 4) > 0
         lower = bit(b, 2) + bit(b, 5) + bit(b, 6) + bit(b, 7) > 0
         print $1, $2, upper && lower ? 58 : upper ? 39 : 46 }' | sort
}

# check_picture NAME COLUMNS ROWS WIDTH HEIGHT [ALPHA [ASCII]]
check_picture() {
  local name=$1
  if [ "${7:-}" = ASCII ]; then
    expected_cells "$2" "$3" "$4" "$5" "${6:-0}" | ascii_cells >"$name.want"
  else
    expected_cells "$2" "$3" "$4" "$5" "${6:-0}" >"$name.want"
  fi
  # The flight may need a frame or two after the switch to draw.
  for _ in $(seq 100); do
    shown_cells | sort >"$name.got"
    cmp -s "$name.want" "$name.got" && break
    sleep 0.1
  done
  if cmp -s "$name.want" "$name.got"; then
    pass "$name: every star is a dot at its cell (${7:-Braille}, $(wc -l <"$name.want") cells)"
  else
    fail "$name: the pane's cells differ (row column code point; < expected, > shown)"
    diff "$name.want" "$name.got" | head -20
  fi
}

# check_restored NAME STATUS: the flight ended with STATUS and the terminal
# is as it was before it.
check_restored() {
  local name=$1 want=$2
  if ! wait_until file_there "$name.status"; then
    fail "$name: the program did not end"
    return
  fi
  local status
  status=$(cat "$name.status")
  local problems=""
  [ "$status" = "$want" ] || problems+=" exit status $status, expected $want;"
  cmp -s "$name.before" "$name.after" || problems+=" stty -g differs after the run;"
  flag_is alternate_on 0 || problems+=" still on the alternate screen;"
  flag_is cursor_flag 1 || problems+=" cursor hidden;"
  flag_is mouse_any_flag 0 || problems+=" mouse motion reports still on;"
  flag_is mouse_sgr_flag 0 || problems+=" SGR mouse reports still on;"
  pane_has "Nacteno: 2000 z $records hvezd" || problems+=" the load report is not on screen;"
  pane_has "EXIT=$want" || problems+=" no EXIT=$want in the pane;"
  if [ -z "$problems" ]; then
    pass "$name: status $want, terminal restored, load report on screen"
  else
    fail "$name:$problems"
    tm capture-pane -p | grep -v '^$' | tail -5
  fi
}

# --- The cases. ---------------------------------------------------------------
# A pane of 170 x 60 cells; tmux reports cells of 16 x 32 pixels, so the 4:3
# picture is 133 x 50 cells.
# The pane's bottom row, where the host's notice shows.
bottom_row() { tm capture-pane -p | sed -n "$(tm display -p '#{pane_height}')p"; }
bottom_says() { [ "$(bottom_row)" = "$1" ]; }

case_flight() {
  start_pane 170 60
  if fly esc; then
    pass "flight: the alternate screen is on"
    flag_is cursor_flag 0 && pass "flight: cursor hidden" || fail "flight: cursor shown"
    flag_is mouse_any_flag 1 && flag_is mouse_sgr_flag 1 && pass "flight: SGR any-motion mouse reports on" ||
      fail "flight: mouse reports not asked for"
    check_picture full_pane 170 60 133 50
    # Without 24-bit colour: the nearest of the 256 colours (white 231, the
    # red of VGA colour 4 is 124), on black (16).
    colours=$(tm capture-pane -p -e)
    if grep -q $'\e\[38;5;231m\xe2\xa0' <<<"$colours" && grep -q $'38;5;124m\xe2\xa0' <<<"$colours" &&
      grep -q '48;5;16m' <<<"$colours"; then
      pass "flight: cells in the 256-colour set, on black"
    else
      fail "flight: colours are not the nearest 256-colour ones"
    fi
    # The mouse moved 20 columns to the right, as the terminal reports it:
    # 20 x 960 / 170 = 112 mickeys, so the view turns right by 0.112 radian
    # and the stars move left. (Inside the picture, columns 19 to 151: at its
    # edges the view would go on turning.)
    for column in $(seq 40 60); do
      tm send-keys -l $'\e[<35;'"$column"$';20M'
    done
    check_picture mouse_turned_the_view 170 60 133 50 -0.112
    tm send-keys i
    sleep 0.3
    tm send-keys Escape
    check_restored esc 1
  else
    fail "flight: did not start"
    tm capture-pane -p | grep -v '^$' | tail -5
  fi
}

# A key wait of a second says, under the text, what a key does; the key
# takes the hint away again, and the screen is as the program left it (seen
# on the normal screen while the flight is on the alternate one, and after
# the flight). The pane's title is not touched.
case_hint() {
  start_pane 80 24
  rm -f hint.*
  title_before=$(tm display -p '#{pane_title}')
  tm send-keys "clear; sh run.sh hint" Enter
  hint_line='(press any key to fly)'
  if wait_until pane_has "Nacteno: 2000 z $records hvezd" && wait_until pane_has "$hint_line"; then
    tm capture-pane -p >hint.shown
    credit_row=$(grep -n 'napsali autori' hint.shown | cut -d: -f1)
    hint_row=$(grep -nF "$hint_line" hint.shown | cut -d: -f1)
    # The screen as it must be once the hint is gone: its line blank again.
    awk -v row="$hint_row" 'NR == row { print ""; next } { print }' hint.shown >hint.want
    tm send-keys x
    if [ "$hint_row" = $((credit_row + 1)) ] && wait_until flag_is alternate_on 1 &&
      tm capture-pane -p -a >hint.during && cmp -s hint.want hint.during &&
      [ "$(tm display -p '#{pane_title}')" = "$title_before" ]; then
      pass "hint: under the credit line while waiting, gone with the key, the screen as before"
    else
      fail "hint: credit line $credit_row, hint line $hint_row; the screen during the flight differs:"
      diff hint.want hint.during | head -10
    fi
    tm send-keys Escape
    check_restored hint 1
    if tm capture-pane -p | grep -qF "$hint_line"; then
      fail "hint: still on the screen after the flight"
    fi
  else
    fail "hint: no hint after the key wait began"
    tm capture-pane -p | grep -v '^$' | tail -5
  fi
}

# 24-bit colour where the terminal says it has it.
# A misspelt setting is told on standard error after the program's clear,
# above the load report: seen while the key wait lasts, and after the
# flight.
case_misspelt() {
  start_pane 170 60 TALVEX_RECORDS=out
  rm -f misspelt.*
  tm send-keys "clear; sh run.sh misspelt" Enter
  warning='talvex: TALVEX_RECORDS is no setting of talvex; left alone'
  if wait_until pane_has "Nacteno: 2000 z $records hvezd" && pane_has "$warning"; then
    tm send-keys x
    wait_until flag_is alternate_on 1
    tm send-keys Escape
    check_restored misspelt 1
    if pane_has "$warning"; then
      pass "misspelt: the warning is on the screen at the key wait and after the flight"
    else
      fail "misspelt: the warning went with the flight"
    fi
  else
    fail "misspelt: no warning beside the load report: $(tm capture-pane -p | grep -v '^$' | head -3)"
  fi
}

case_truecolor() {
  start_pane 170 60 COLORTERM=truecolor
  if fly truecolor; then
    if wait_until pane_colours_have '38;2;255;255;255m' && pane_colours_have '38;2;170;0;0m'; then
      pass "truecolor: the VGA colours exactly"
    else
      fail "truecolor: no 24-bit VGA colours in the pane"
    fi
    tm send-keys Escape
    check_restored truecolor 1
  else
    fail "truecolor: the flight did not start"
  fi
}

# What the terminal can show: the text console has 16 colours and no Braille
# in its fonts (white is bright white, 97; VGA's red is ANSI red, 31);
# NO_COLOR asks for no colour at all (the dots stay Braille); a locale that
# is not UTF-8 gets ASCII dots, in the colours the terminal has.
sixteen_colours() { pane_colours_have $'\e\[97m' && pane_colours_have $'\e\[31m' && ! pane_colours_have '38;'; }
no_colours() { [ -n "$(shown_cells)" ] && ! pane_colours_have $'\e\[[349][0-9]*m' && ! pane_colours_have '38;'; }
xterm_colours() { pane_colours_have '38;5;231m' && pane_colours_have '38;5;124m'; }
# can_show NAME SETTING GLYPHS COLOURS
can_show() {
  local name=$1 setting=$2 glyphs=$3 colours=$4
  start_pane 170 60 "$setting"
  if fly "$name"; then
    check_picture "$name" 170 60 133 50 0 "$glyphs"
    if wait_until "$colours"; then
      pass "$name: the colours it can show ($colours)"
    else
      fail "$name: not the colours it can show ($colours): $(tm capture-pane -p -e | grep -o $'\e\[[0-9;]*m' | sort -u | tr -d '\033' | head -5 | tr '\n' ' ')"
    fi
    tm send-keys Escape
    check_restored "$name" 1
  else
    fail "$name: the flight did not start"
  fi
}
case_linux_console() { can_show linux_console TERM=linux ASCII sixteen_colours; }
case_no_color() { can_show no_color NO_COLOR=1 Braille no_colours; }
case_c_locale() { can_show c_locale LC_ALL=C ASCII xterm_colours; }

# A pane smaller than the picture: 60 x 20 cells give a 53 x 20 picture, and
# still every star shows.
case_small() {
  start_pane 60 20
  if fly small; then
    check_picture small_pane 60 20 53 20
    tm send-keys Escape
    check_restored small 1
  else
    fail "small: the flight did not start"
  fi
}

# A resize during the flight: the picture follows the new size.
case_resize() {
  start_pane 170 60
  if fly resize; then
    tm resize-window -x 80 -y 24
    check_picture resized_to_80x24 80 24 64 24
    tm send-keys Escape
    check_restored resize 1
  else
    fail "resize: the flight did not start"
  fi
}

# Ctrl+Z gives the terminal back; fg takes it again and draws the frame whole
# (the alternate screen was left, so nothing of it remained).
case_ctrl_z() {
  start_pane 170 60
  if fly stop; then
    check_picture before_stop 170 60 133 50
    tm send-keys C-z
    # (The shell's "Stopped" may land on the alternate screen, when the shell
    # is quicker than the program's giving back, so the process is asked.)
    if wait_until stopped "$(cat stop.pid)" && wait_until flag_is alternate_on 0 &&
      flag_is cursor_flag 1 && flag_is mouse_any_flag 0; then
      pass "ctrl_z: stopped with the normal screen, the cursor and no mouse reports"
    else
      fail "ctrl_z: the terminal was not given back"
    fi
    tm send-keys "fg" Enter
    if wait_until flag_is alternate_on 1; then
      check_picture resumed 170 60 133 50
    else
      fail "ctrl_z: fg did not resume the flight"
    fi
    tm send-keys Escape
    check_restored stop 1
  else
    fail "ctrl_z: the flight did not start"
  fi
}

# The pointer resting at the picture's right edge (here beyond it, in the
# pane's last column) turns the view on, one radian a second: the stars
# leave to the left, the pane goes dark (the view looks away from them all)
# and after a full turn they come in again from the right. Back inside the
# picture, the turning stops.
case_edge() {
  # The picture's cells, without the pane's bottom row, where the host's
  # notice shows (the stars behind, a capture saved).
  picture_cells() { shown_cells | awk -v last="$(($(tm display -p '#{pane_height}') - 1))" '$1 != last'; }
  pane_dark() { [ -z "$(picture_cells)" ]; }
  pane_lit() { [ -n "$(picture_cells)" ]; }
  pane_still() {
    shown_cells >"$1.still1"
    sleep 0.3
    shown_cells >"$1.still2"
    cmp -s "$1.still1" "$1.still2" && [ -s "$1.still1" ]
  }
  start_pane 170 60
  if fly edge; then
    check_picture edge_start 170 60 133 50
    tm send-keys -l $'\e[<35;100;30M'
    tm send-keys -l $'\e[<35;170;30M'
    started=$(date +%s%N)
    if wait_until pane_dark; then
      dark=$(date +%s%N)
      # Two seconds of an empty sky: the bottom row says what to do.
      if wait_until bottom_says " the stars are behind you: move the mouse to turn round"; then
        pass "edge_stars_behind: the bottom row told of the empty sky"
      else
        fail "edge_stars_behind: the bottom row says '$(bottom_row)'"
      fi
      if wait_until pane_lit; then
        back=$(date +%s%N)
        seconds=$(awk -v a="$started" -v b="$back" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
        # At one radian a second the stars come back after a full turn, less
        # the 0.4 radian of the move to the edge (70 columns), half the view's
        # width and the stars' spread: after about 5.3 s.
        if awk -v t="$seconds" 'BEGIN { exit !(t >= 4.5 && t <= 7.5) }'; then
          pass "edge_turns_all_the_way_round: dark after $(awk -v a="$started" -v b="$dark" 'BEGIN { printf "%.1f", (b - a) / 1e9 }') s, the stars back after $seconds s"
        else
          fail "edge_turns_all_the_way_round: the stars came back after $seconds s, not after about 6 s"
        fi
      else
        fail "edge_turns_all_the_way_round: the stars did not come back within 10 s"
      fi
    else
      fail "edge_turns_all_the_way_round: the view did not turn away from the stars"
    fi
    # Well into the view, then back one column inside the picture (20
    # columns: 0.11 radian to the left).
    sleep 0.4
    tm send-keys -l $'\e[<35;150;30M'
    sleep 0.1
    if pane_still edge; then
      pass "edge_inside_stops: back inside the picture the view stands still"
    else
      fail "edge_inside_stops: the view still moves, or shows nothing"
    fi
    tm send-keys Escape
    check_restored edge 1
  else
    fail "edge: the flight did not start"
  fi
}

# With no window to be had, the terminal takes over by itself.
case_automatic() {
  start_pane 170 60
  if fly automatic auto; then
    check_picture automatic 170 60 133 50
    tm send-keys Escape
    check_restored automatic 1
  else
    fail "automatic: the terminal did not take over when no window can be opened"
    tm capture-pane -p | grep -v '^$' | tail -5
  fi
}

# Without a terminal either (output to a file), or with a display that does
# not exist, one clear line on standard error and status 2.
# no_terminal NAME DISPLAY
no_terminal() {
  local name=$1 display=$2
  printf 'x\033' | env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 TALVEX_DISPLAY="$display" \
    timeout 20 "$talvex" >"$name.out" 2>"$name.err"
  status=$?
  if [ "$status" = 2 ] && [ "$(wc -l <"$name.err")" = 1 ] && grep -q '^talvex: ' "$name.err" &&
    grep -q "Nacteno: 2000 z $records hvezd" "$name.out"; then
    pass "$name: status 2, $(cat "$name.err")"
  else
    fail "$name: status $status, stderr: $(cat "$name.err")"
  fi
}
case_no_window_no_terminal() { no_terminal no_window_no_terminal ""; }
case_terminal_asked_for_on_a_file() { no_terminal terminal_asked_for_on_a_file terminal; }

# Screenshots and recordings in the terminal: Ctrl+F5 saves the frame as
# talvexNNNN.png (the terminal has no PrintScreen to send), Ctrl+Alt+F5
# starts and stops talvexNNNN.gif; both are made from the frame itself.
case_captures() {
  cat >check_captures.py <<'EOF_PY'
import struct, sys, zlib
stars = [tuple(map(int, s.split())) for s in sys.argv[1:]]
png = open("talvex0001.png", "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
w, h, depth, colour = struct.unpack(">IIBB", png[16:26])
assert (w, h, depth, colour) == (1600, 1200, 8, 3), "not 1600 x 1200 indexed: %r" % ((w, h, depth, colour),)
data, at = b"", 8
while at < len(png):
    n, kind = struct.unpack(">I4s", png[at:at + 8])
    if kind == b"IDAT":
        data += png[at + 8:at + 8 + n]
    at += 12 + n
raw, rows, above = zlib.decompress(data), bytearray(), bytes(w)
for y in range(h):
    # Each row unfiltered (0) or as its difference from the row above (2, up).
    kind, line = raw[y * (w + 1)], raw[y * (w + 1) + 1:(y + 1) * (w + 1)]
    assert kind in (0, 2), "row %d has the filter %d" % (y, kind)
    if kind == 2:
        line = bytes((a + b) & 255 for a, b in zip(line, above))
    rows += line
    above = line
pixel = lambda x, y: rows[y * w + x]
for column, row, depth in stars:
    got = pixel(column * 5 + 2, row * 6 + 3)
    assert got == depth // 1000, "pixel %d, %d is %d" % (column, row, got)
lit = sum(1 for y in range(3, h, 6) for x in range(2, w, 5) if pixel(x, y))
assert lit == len(stars), "%d pixels lit, not %d" % (lit, len(stars))
gif = open("talvex0001.gif", "rb").read()
assert gif[:6] == b"GIF89a" and gif[-1:] == b";", "not a whole GIF"
assert struct.unpack("<HH", gif[6:10]) == (640, 480), "the GIF is not 640 x 480"
print("%d stars in the picture" % lit)
EOF_PY
  start_pane 170 60
  rm -f talvex0001.png talvex0001.gif
  said=""
  if fly captures; then
    tm send-keys -l $'\e[15;5~'
    tm send-keys -l $'\e[15;7~'
    sleep 0.3
    tm send-keys -l $'\e[15;7~'
    if wait_until file_there talvex0001.png && wait_until file_there talvex0001.gif &&
      said=$(/usr/bin/python3 check_captures.py "${stars[@]}" 2>&1); then
      pass "captures: Ctrl+F5 saved the frame ($said), Ctrl+Alt+F5 recorded a GIF"
    else
      fail "captures: $said $(ls)"
    fi
    # Ctrl+F6 records too (kitty keeps Ctrl+Shift+F5), and the notice on the
    # bottom row names the whole path; the picture keeps its rows, and the
    # notice goes after a few seconds, leaving the row blank.
    tm send-keys -l $'\e[17;5~'
    if wait_until bottom_says " recording $scratch/talvex0002.gif, Ctrl+F6 ends it"; then
      tm send-keys -l $'\e[17;5~'
      if wait_until bottom_says " saved $scratch/talvex0002.gif" && file_there talvex0002.gif &&
        flag_is pane_title "talvex - saved $scratch/talvex0002.gif"; then
        pass "captures: Ctrl+F6 recorded, the bottom row and the title named $scratch/talvex0002.gif"
      else
        fail "captures: the bottom row says '$(bottom_row)', title '$(tm display -p '#{pane_title}')'"
      fi
    else
      fail "captures: no notice of the recording on the bottom row: '$(bottom_row)'"
    fi
    if wait_until bottom_says ""; then
      pass "captures: the notice went"
    else
      fail "captures: the notice stayed: '$(bottom_row)'"
    fi
    check_picture captures_picture_kept 170 60 133 50
    tm send-keys Escape
    check_restored captures 1
  else
    fail "captures: the flight did not start"
  fi
}

# Control bytes in the catalogue's title show as '?': a catalogue cannot
# steer the terminal (here: set the pane's title, clear the screen). So do
# the C1 controls, raw (0x9B is CSI) and in UTF-8 (U+009B), while a letter
# whose UTF-8 ends in 0x9B (U+011B) is shown as it is.
case_title() {
  mkdir -p title
  # A backspace moves the cursor back, as on the DOS console.
  { printf '#Moje\033]2;ukradeno\007 hvezdy\033[2J\001 abc\b\bXY \2331m\302\2334m m\304\233sto\r\n'
    tail -n +2 talvex.dat; } >title/talvex.dat
  start_pane 170 60
  tm send-keys "clear; cd title && TALVEX_DISPLAY=terminal '$talvex'; cd .." Enter
  if wait_until pane_has "Nacteno: 2000 z $records hvezd" &&
    pane_has $'Moje?]2;ukradeno? hvezdy?\\[2J? aXY ?1m?4m m\xc4\x9bsto' &&
    pane_has 'Nacitam ze souboru' && ! flag_is pane_title ukradeno; then
    pass "title: control bytes (C0 and C1) shown as ?, a backspace moves back, UTF-8 letters as they are"
  else
    fail "title: control bytes of the title reached the terminal (pane title: $(tm display -p '#{pane_title}'))"
    tm capture-pane -p | grep -v '^$' | head -5
  fi
  tm send-keys Escape
  sleep 0.2
  tm send-keys Escape
}

# The autopilot in the terminal: it passes the key wait itself and flies (the
# picture keeps changing with nobody typing); the user's Esc takes it over
# and ends it, with the terminal restored.
case_autopilot() {
  start_pane 170 60 TALVEX_AUTOPILOT=1 TALVEX_AUTOPILOT_SEED=2
  rm -f autopilot.*
  tm send-keys "clear; sh run.sh autopilot" Enter
  if wait_until flag_is alternate_on 1; then
    sleep 2
    first=$(tm capture-pane -p)
    sleep 2
    if [ "$first" != "$(tm capture-pane -p)" ] && [ ! -s autopilot.status ]; then
      pass "autopilot: the key wait passed and the picture moves with nobody typing"
    else
      fail "autopilot: the picture stood still (or the flight ended)"
    fi
    tm send-keys Escape
    check_restored autopilot 1
  else
    fail "autopilot: the flight did not start without a key"
  fi
}

# A display that does not exist is told before anything is loaded.
case_unknown_display() {
  printf 'x\033' | TALVEX_DISPLAY=ekran timeout 20 "$talvex" >unknown_display.out 2>unknown_display.err
  status=$?
  if [ "$status" = 2 ] && [ "$(cat unknown_display.err)" = "talvex: TALVEX_DISPLAY=ekran: it can be window or terminal" ] &&
    [ ! -s unknown_display.out ]; then
    pass "unknown_display: status 2 before loading, $(cat unknown_display.err)"
  else
    fail "unknown_display: status $status, stderr: $(cat unknown_display.err), stdout: $(head -c 100 unknown_display.out)"
  fi
}

# Ctrl+C and termination signals: the terminal is restored on the way out.
# ends_by NAME HOW STATUS
ends_by() {
  local name=$1 how=$2 status=$3
  start_pane 170 60
  if fly "$name"; then
    if [ "$how" = C-c ]; then
      tm send-keys C-c
    else
      kill "-$how" "$(cat "$name.pid")"
    fi
    check_restored "$name" "$status"
  else
    fail "$name: the flight did not start"
  fi
}
case_interrupt() { ends_by interrupt C-c 130; }
case_terminate() { ends_by terminate TERM 143; }
case_hang_up() { ends_by hang_up HUP 129; }

for name in "${wanted[@]}"; do
  "case_$name"
done

[ $((passes + failures)) -gt 0 ] || fail "no check ran"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
