# Sourced by the measurement scripts: a virtual X server for a flight in a
# real window.
#
#   start_xvfb DIR     starts Xvfb on a display number it picks itself (it
#                      writes the number to DIR/display when it is ready);
#                      sets xvfb_pid, which the caller's cleanup kills, and
#                      display (":N").
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=:$(head -1 "$dir/display")
}
