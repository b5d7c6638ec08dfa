#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, all at once.
#
#   fuzz/run.sh [BUILD-DIR]              each target for FUZZ_SECONDS (10)
#   FUZZ_SECONDS=3600 FUZZ_JOBS=4 fuzz/run.sh   a campaign: an hour, four processes each
#   FUZZ_TARGETS="keys mouse" fuzz/run.sh       only these targets
#   fuzz/run.sh --build-only [BUILD-DIR]        builds the targets, runs none
#
# The test command runs it as the ctest entry `fuzz` (after `fuzz_build`)
# for the default 10 s: a quick look for new faults on every run, while
# fuzz_replay_tests replays the corpus itself; FUZZ_SECONDS set for ctest
# makes that entry a longer campaign.
# Each target starts from its seed corpus (fuzz/corpus/<target>) and the
# inputs that once broke it (fuzz/regressions/<target>); what it learns is
# kept in BUILD-DIR/corpus/<target>. An input that breaks a check is written
# to BUILD-DIR/findings/ and the script fails; copy it to
# fuzz/regressions/<target>/ once fixed. Prints the inputs run per target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
build=$(realpath -m "${1:-$here/../build-fuzz}")
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-1}
read -r -a targets <<<"${FUZZ_TARGETS:-loader keys mouse katalog_gzip katalog_ecsv}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
$build_only && exit 0

mkdir -p "$build/findings" "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  seeds=()
  for d in "$here/corpus/$t" "$here/regressions/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  for j in $(seq 1 "$jobs"); do
    # -reload lets the processes of one target share what each finds.
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
      "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -reload=1 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
      "$build/corpus/$t" "${seeds[@]}" \
      >"$build/logs/$t-$j.log" 2>&1 </dev/null &
    pids+=($!)
  done
done

status=0
for p in "${pids[@]}"; do
  wait "$p" || status=1
done

for t in "${targets[@]}"; do
  runs=0
  for j in $(seq 1 "$jobs"); do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t-$j.log" | tail -1)
    runs=$((runs + ${n:-0}))
  done
  found=$(find "$build/findings" -name "$t-*" -type f | wc -l)
  printf '%-12s %12d inputs in %ss x %d  findings: %d\n' "$t" "$runs" "$seconds" "$jobs" "$found"
  if [ "$found" -gt 0 ] || grep -q -E '^(fuzz_|SUMMARY)' "$build/logs/$t-"*.log; then
    status=1
    grep -h -E '^(fuzz_|SUMMARY)' "$build/logs/$t-"*.log | sort | uniq -c | head -5
  fi
done
exit $status
