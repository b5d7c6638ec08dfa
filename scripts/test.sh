#!/usr/bin/env bash
# Builds and runs every test twice: as built normally, and under
# AddressSanitizer and UndefinedBehaviorSanitizer. Ends with one line over
# both builds, "talvex: N passed, M failed", and the failed tests (or the
# build that failed) on the lines after it; the status is non-zero if
# anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
status=0
results=()  # BUILD=RESULTS.xml, or BUILD=build-failed

# The web page, which the web tests of both builds load in headless Chromium.
echo "== build build-web"
if ! JOBS=$jobs scripts/build-web.sh build-web; then
  results+=("build-web=build-failed")
fi
web_site=$PWD/build-web/site

# The Windows programs and packages (MinGW-w64), which the Wine tests of both
# builds run.
echo "== build build-windows"
if ! JOBS=$jobs scripts/build-windows.sh build-windows; then
  results+=("build-windows=build-failed")
fi
windows_build=$PWD/build-windows

run() {
  local dir=$1; shift
  echo "== build $dir"
  if ! { cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j "$jobs"; }; then
    echo "== build $dir failed"
    results+=("$dir=build-failed")
    return
  fi
  echo "== test $dir"
  local junit=$PWD/$dir/Testing/results.xml
  rm -f "$junit"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --output-junit "$junit" || status=1
  results+=("$dir=$junit")
}

# (scripts/run.sh builds the same directory without the tests: they are
# asked for here.)
run build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=ON -DTALVEX_BENCH=ON \
  -DTALVEX_WEB_SITE="$web_site" -DTALVEX_WINDOWS_BUILD="$windows_build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVEX_SANITIZE=ON -DTALVEX_TESTS=ON -DTALVEX_BENCH=OFF \
  -DTALVEX_WEB_SITE="$web_site" -DTALVEX_WINDOWS_BUILD="$windows_build"

echo "== summary"
/usr/bin/python3 scripts/lib/test_summary.py "${results[@]}" || status=1
exit $status
