#!/usr/bin/env bash
# A long flight under AddressSanitizer and UBSan: SOAK_SECONDS (600) of
# random keys and random mouse motion and buttons in a window on a virtual X
# server, then Esc. Not part of the test command; run it by hand:
#
#   scripts/soak.sh [BUILD-DIR]          (default build-soak)
#   SOAK_SECONDS=3600 scripts/soak.sh
#
# Prints the frames flown, the memory (resident size one second into the
# flight, its peak and at the end: it must not grow after the first second),
# the frame period (from the program's 20 ms sleeps, traced with strace) and
# whether the sanitizers reported anything. Fails on a sanitizer report, an
# exit status other than 1, or memory growth.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=$(realpath -m "${1:-build-soak}")
seconds=${SOAK_SECONDS:-600}
for tool in Xvfb xdotool strace python3; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVEX_SANITIZE=ON -DTALVEX_BENCH=OFF \
  -DTALVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvex >/dev/null

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cp data/talvex.dat "$scratch/"
cd "$scratch"

# A virtual X server on a display number it picks itself.
exec 4> >(cat >display.txt)
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 4>&-
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || { echo "soak: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat display.txt)"
export SDL_VIDEODRIVER=x11
# No desktop session bus: libdbus would try to start one through the X
# display, and loses memory when that fails.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/talvex-soak-bus
unset TALVEX_DISPLAY TALVEX_RECORD WAYLAND_DISPLAY
# A small quarantine, so that freed memory is used again and the resident
# size shows what is alive; the statistics give the allocations made.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4:log_path=$scratch/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$scratch/ubsan

# Standard input stays open (a FIFO the script holds), so keys come from the
# window once the wait for a key has taken its x.
mkfifo keys
exec 3<>keys
"$build/talvex" <keys >console.txt 2>errors.txt &
talvex=$!
pids+=($talvex)
printf x >&3

window=$(timeout 30 xdotool search --sync --name '^talvex' | head -1) ||
  { echo "soak: no window opened"; cat errors.txt; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
strace -q -p "$talvex" -e trace=clock_nanosleep -ttt -T -o sleeps.txt &
pids+=($!)
sleep 0.5

keys=(i k space i i k a z x Left Right Up Down Home End Prior Next F1 F5 F12 Insert Delete
      Return Tab BackSpace shift+i ctrl+a q 1 0)
start=$(date +%s.%N)
next_sample=0
echo "soak: flying for $seconds s on $DISPLAY"
while :; do
  now=$(date +%s.%N)
  elapsed=$(awk -v a="$start" -v b="$now" 'BEGIN { print b - a }')
  awk -v e="$elapsed" -v s="$seconds" 'BEGIN { exit !(e >= s) }' && break
  kill -0 "$talvex" 2>/dev/null || break
  if awk -v e="$elapsed" -v n="$next_sample" 'BEGIN { exit !(e >= n) }'; then
    awk -v e="$elapsed" '/^VmRSS|^VmHWM/ { v[$1] = $2 } END { print e, v["VmRSS:"], v["VmHWM:"] }' \
      "/proc/$talvex/status" >>memory.txt 2>/dev/null || true
    next_sample=$((next_sample + 1))
  fi
  case $((RANDOM % 4)) in
    0) xdotool key "${keys[RANDOM % ${#keys[@]}]}" ;;
    1 | 2) xdotool mousemove_relative -- $((RANDOM % 61 - 30)) $((RANDOM % 41 - 20)) ;;
    3) button=$((RANDOM % 2 ? 1 : 3))
       xdotool mousedown "$button"; sleep "0.$((RANDOM % 4))"; xdotool mouseup "$button" ;;
  esac
  sleep "0.0$((RANDOM % 10))"
done

kill "${pids[-1]}" 2>/dev/null || true  # strace: LeakSanitizer does not work under ptrace
sleep 0.3
flying=1
kill -0 "$talvex" 2>/dev/null || flying=0
xdotool key Escape || true
status=0
wait "$talvex" || status=$?
sleep 0.5

python3 - "$status" "$flying" "$build" "$(cd "$(dirname "$0")/.." 2>/dev/null; pwd)" <<'EOF'
import glob, re, statistics, sys

status, flying = int(sys.argv[1]), sys.argv[2] == "1"
# A frame ends when its 20 ms sleep does: the time of the call plus the time
# spent in it.
times = []
for line in open("sleeps.txt"):
    m = re.match(r"([0-9.]+) clock_nanosleep\(CLOCK_MONOTONIC, TIMER_ABSTIME.*<([0-9.]+)>$", line.strip())
    if m:
        times.append(float(m.group(1)) + float(m.group(2)))
periods = [(b - a) * 1000 for a, b in zip(times, times[1:])]
memory = [tuple(float(x) for x in l.split()) for l in open("memory.txt") if len(l.split()) == 3]
build, source = sys.argv[3], sys.argv[4]

# Leaks whose stack passes through the program are the program's; the rest
# belong to system libraries SDL uses (D-Bus, modules it loaded and unloaded).
errors, ours, theirs = [], [], []
for f in glob.glob("asan*") + glob.glob("ubsan*"):
    text = open(f).read()
    blocks = re.split(r"\n(?=(?:Direct|Indirect) leak of )", text)
    if "LeakSanitizer: detected memory leaks" not in text:
        errors.append(text)
        continue
    for b in blocks[1:]:
        b = b.split("\nSUMMARY")[0]
        (ours if build in b or source + "/src/" in b else theirs).append(b)

ok = True
print("frames:           %d in %.0f s" % (len(times), times[-1] - times[0] if times else 0))
if periods:
    p = sorted(periods)
    q = lambda f: p[min(len(p) - 1, int(f * len(p)))]
    print("frame period:     mean %.2f ms, sd %.2f, min %.2f, median %.2f, p99 %.2f, max %.2f ms"
          % (statistics.mean(p), statistics.pstdev(p), p[0], q(0.5), q(0.99), p[-1]))
    print("                  %d periods above 25 ms, %d above 40 ms" %
          (sum(x > 25 for x in p), sum(x > 40 for x in p)))
if memory:
    first = next((m for m in memory if m[0] >= 1.0), memory[0])
    later = [m for m in memory if m[0] >= first[0]]
    top = max(m[1] for m in later)
    grew = top - first[1]
    at = lambda t: next((m[1] for m in later if m[0] >= t), later[-1][1]) / 1024
    print("memory:           resident %.1f MB at 1 s, %.1f at 10 s, %.1f at 60 s, %.1f at the end; "
          "peak (VmHWM) %.1f MB" % (at(1), at(10), at(60), later[-1][1] / 1024,
                                     max(m[2] for m in memory) / 1024))
    print("                  growth after the first second: %.0f kB" % grew)
    # The sanitizer's quarantine of freed memory (4 MB) may fill meanwhile.
    if grew > 5 * 1024:
        print("soak: memory grew after the first second")
        ok = False
if not flying:
    print("soak: the program ended before the soak was over")
    ok = False
if status != 1:
    print("soak: exit status %d, expected 1" % status)
    ok = False
for e in errors:
    print("soak: sanitizer report:\n" + e[:3000])
    ok = False
for b in ours:
    print("soak: a leak in the program:\n" + b[:2000])
    ok = False
if theirs:
    size = sum(int(re.match(r"\w+ leak of (\d+)", b).group(1)) for b in theirs)
    print("leaks:            %d bytes in %d allocations of system libraries (none through the "
          "program)" % (size, len(theirs)))
if not errors and not ours:
    print("sanitizers:       no error, no leak of the program's")
sys.exit(0 if ok else 1)
EOF
