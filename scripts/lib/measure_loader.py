#!/usr/bin/python3
"""The loader's figures beside their anchors, from one run of the benchmark.

    scripts/measure loader [BUILD_DIR] [REPETITIONS]

Runs BUILD_DIR/talvex_bench (build-release unless given; build it with
-DCMAKE_BUILD_TYPE=Release -DTALVEX_BENCH=ON) on the loader benchmarks only,
REPETITIONS times each (default 15) in random interleaving, so that the
loader and its anchors share whatever the machine is doing. Prints the median
of each and the ratios the loader is judged by: how many times faster than
the fscanf loop, how many times the floor (64 KiB reads and memchr of the
line ends), and how many times faster than the loader before. The benchmark
first checks that the loader loads every catalogue as before, and fails if
not.
"""
import json
import os
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build-release")
repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 15

run = subprocess.run(
    [os.path.join(build, "talvex_bench"), "--benchmark_filter=^Loader",
     "--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true",
     "--benchmark_format=json"],
    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
if run.returncode != 0:
    sys.stderr.write(run.stderr)
    sys.exit("talvex_bench failed")
check = [line for line in run.stderr.splitlines() if line.startswith(("same", "DIFFER"))]
report = json.loads(run.stdout)

times = {}  # (what, catalogue) -> [microseconds]
for b in report["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    what, catalogue = b["run_name"].split("/")
    assert b["time_unit"] == "us"
    times.setdefault((what, catalogue), []).append(b["real_time"])

context = report["context"]
print("talvex loader, %s, %d CPUs, load average %s, %d repetitions interleaved"
      % (context.get("host_name", "?"), context.get("num_cpus", 0),
         " ".join("%.2f" % x for x in context.get("load_avg", [])), repetitions))
print("check: %d loads the same as before" % sum(line.startswith("same") for line in check))
print()
print("| catalogue | loader | before | fscanf loop | floor | x fscanf (goal >= 12) | x floor (goal <= 3.5) | x before |")
print("|---|---|---|---|---|---|---|---|")
failed = False
for catalogue, label in (("bundled", "bundled, 16001 records"), ("random_records", "random, 32767 records")):
    m = {what: statistics.median(times[(what, catalogue)])
         for what in ("LoaderNacti", "LoaderBefore", "LoaderFscanf", "LoaderFloor")}
    spread = {what: (min(times[(what, catalogue)]), max(times[(what, catalogue)])) for what in m}
    faster = m["LoaderFscanf"] / m["LoaderNacti"]
    floor = m["LoaderNacti"] / m["LoaderFloor"]
    print("| %s | %.0f us (%.0f-%.0f) | %.0f us | %.0f us | %.0f us | %.1fx | %.2fx | %.1fx |"
          % (label, m["LoaderNacti"], *spread["LoaderNacti"], m["LoaderBefore"], m["LoaderFscanf"],
             m["LoaderFloor"], faster, floor, m["LoaderBefore"] / m["LoaderNacti"]))
    failed = failed or faster < 12 or floor > 3.5
print()
print("medians; the loader's range in brackets")
print("goals %s" % ("NOT met" if failed else "met"))
