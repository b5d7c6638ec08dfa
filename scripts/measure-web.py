#!/usr/bin/python3
"""Figures of the web page, printed for the notes: file sizes (raw and
gzipped), the build time, page load to the first frame served locally, the
frame period (median and 99th percentile over 1000 frames) against the
native build in the same run, and the CPU time per frame of the page's
renderer process (and of all of Chromium's processes) and of the native
program.

usage: scripts/measure-web.py [--native build/talvex] [--frames 1000] [--no-build]
Builds the site in a fresh folder (timed) unless --no-build, then measures
build-web/site.
"""

import argparse
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "web"))
import browser as B  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def chromium_processes(browser_pid):
    """pid -> process type (browser, renderer, gpu-process, ...) of the
    browser and all its descendants."""
    parents = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    family = {browser_pid}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in family and pid not in family:
                family.add(pid)
                grew = True
    out = {}
    for pid in family:
        try:
            cmd = open("/proc/%d/cmdline" % pid, "rb").read()
        except OSError:
            continue
        # Chromium rewrites its helpers' command lines into one string.
        m = re.search(rb"--type=([\w-]+)", cmd)
        kind = m.group(1).decode() if m else "browser"
        if b"--top-chrome-webui" in cmd:
            kind += " (browser UI)"
        elif b"--utility-sub-type=" in cmd:
            kind += " " + re.search(rb"--utility-sub-type=([\w.]+)", cmd).group(1).decode()
        out[int(pid)] = kind
    return out


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def periods_line(name, periods):
    return "%-8s median %.3f ms  p99 %.3f ms  min %.3f  max %.3f  (%d periods)" % (
        name, statistics.median(periods), percentile(periods, 99), min(periods), max(periods), len(periods))


def native_run(talvex, frames, catalogue):
    work = tempfile.mkdtemp(prefix="talvex-measure-")
    try:
        shutil.copy(catalogue, os.path.join(work, "talvex.dat"))
        times = os.path.join(work, "times.txt")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", TALVEX_FRAME_TIMES=times)
        keys = b"x" + b"iii" + b"a" * (frames - 3) + b"\x1b"
        p = subprocess.Popen([talvex], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=work, env=env)
        p.stdin.write(keys)
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        stamps = [int(line.split()[1]) for line in open(times) if line.strip()]
        periods = [(b - a) / 1000 for a, b in zip(stamps, stamps[1:])]
        return periods, (usage.ru_utime + usage.ru_stime) / len(stamps)
    finally:
        shutil.rmtree(work, ignore_errors=True)


HOOK = """
window.__times = [];
window.talvexFrameHook = function (frame, n, t) { window.__times.push(t); };
new MutationObserver(function () {
  const c = document.getElementById('console');
  if (c && !window.__ready && c.textContent.indexOf('talvex@example.org>') >= 0) window.__ready = performance.now();
}).observe(document, { subtree: true, childList: true, characterData: true });
"""


def web_run(site, frames):
    server = B.Server(site)
    try:
        with B.Browser() as b:
            b.send("Page.addScriptToEvaluateOnNewDocument", source=HOOK)
            b.send("Page.navigate", url=server.url)
            b.wait_for("window.__ready", 30, "the load report")
            ready = b.evaluate("window.__ready")
            b.key("x")
            b.wait_for("__times.length >= 1", 10)
            key_to_frame = b.evaluate("__times[0] - %f" % ready)
            for k in "iii":
                b.key(k)
            b.wait_for("__times.length >= 5", 10)
            procs = chromium_processes(b.process.pid)
            start_frames = b.evaluate("__times.length")
            before = {pid: cpu_seconds(pid) for pid in procs}
            b.wait_for("__times.length >= %d" % (start_frames + frames + 1), frames * 0.05 + 30)
            after = {pid: cpu_seconds(pid) for pid in procs if os.path.exists("/proc/%d" % pid)}
            times = b.evaluate("__times.slice(%d, %d)" % (start_frames, start_frames + frames + 1))
            b.key("\x1b")
            b.wait_for("talvexPage.run.status === 1", 10)
            periods = [b_ - a for a, b_ in zip(times, times[1:])]
            per_kind = {}
            for pid, kind in procs.items():
                if pid in after:
                    per_kind[kind] = per_kind.get(kind, 0) + after[pid] - before[pid]
            return ready, key_to_frame, periods, {k: v / frames for k, v in per_kind.items()}
    finally:
        server.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", default=os.path.join(root, "build", "talvex"))
    ap.add_argument("--frames", type=int, default=1000)
    ap.add_argument("--no-build", action="store_true")
    args = ap.parse_args()
    site = os.path.join(root, "build-web", "site")

    if not args.no_build:
        scratch = tempfile.mkdtemp(prefix="talvex-web-build-")
        try:
            start = time.monotonic()
            subprocess.run([os.path.join(root, "scripts", "build-web.sh"), scratch], check=True,
                           stdout=subprocess.DEVNULL)
            print("build: clean web build in %.1f s (scripts/build-web.sh, %s jobs)" % (
                time.monotonic() - start, os.environ.get("JOBS", "4")))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        subprocess.run([os.path.join(root, "scripts", "build-web.sh")], check=True, stdout=subprocess.DEVNULL)

    print("sizes (raw / gzip -9):")
    total_raw = total_gz = 0
    for name in ("talvex.wasm", "talvex.js", "talvex.dat", "index.html", "talvex_page.js", "talvex_page.css"):
        data = open(os.path.join(site, name), "rb").read()
        gz = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += gz
        print("  %-16s %8d B  %8d B" % (name, len(data), gz))
    print("  %-16s %8d B  %8d B" % ("all", total_raw, total_gz))

    ready, key_to_frame, web_periods, web_cpu = web_run(site, args.frames)
    print("page load (navigation start) to the load report on the console: %.1f ms" % ready)
    print("key press to the first frame: %.1f ms; page load to the first frame with that key: %.1f ms" % (
        key_to_frame, ready + key_to_frame))
    native_periods, native_cpu = native_run(args.native, args.frames, os.path.join(site, "talvex.dat"))
    print("frame period over %d frames:" % args.frames)
    print("  " + periods_line("web", web_periods))
    print("  " + periods_line("native", native_periods))
    print("CPU per frame:")
    for kind, seconds in sorted(web_cpu.items()):
        print("  web, chromium %-12s %.3f ms" % (kind, seconds * 1000))
    print("  web, all of chromium       %.3f ms" % (sum(web_cpu.values()) * 1000))
    print("  native (SDL offscreen)     %.3f ms" % (native_cpu * 1000))


if __name__ == "__main__":
    main()
