#!/usr/bin/python3
"""Figures of the web page, printed for docs/performance/web.md: file sizes
(raw and gzipped), the build time, the first load of the site in bytes over
the wire from a static server that compresses nothing and from one that
gzips what it sends, page load to the first frame served locally, the CPU
time a frame of the page's renderer process against a minimal page that
shows a 320 x 200 frame at 50 Hz as simply as a browser can (in the same
headless Chromium, interleaved, in one run), and the frame period (median
and 99th percentile) against the native build in the same run.

usage: scripts/measure web [--native build/talvex] [--frames 1000] [--rounds 2] [--no-build]
Builds the site in a fresh folder (timed) unless --no-build, then measures
build-web/site.
"""

import argparse
import email.utils
import gzip
import http.server
import mimetypes
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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



# --- the first load, in bytes over the wire -------------------------------------

COMPRESSIBLE = ("text/", "application/javascript", "application/json", "application/manifest+json",
                "image/svg+xml", "application/wasm")


class StaticHost(http.server.BaseHTTPRequestHandler):
    """A static web host as most are: Last-Modified and conditional
    requests (304), no cache headers; with gzip, every compressible file is
    sent gzipped to a browser that accepts it (already gzipped .gz files
    are sent as they are). Counts every byte it writes."""
    protocol_version = "HTTP/1.1"
    folder = None
    gzip_on = False
    sent = None      # [(path, status, bytes)]
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        name = os.path.normpath(os.path.join(self.folder, path.lstrip("/")))
        if os.path.isdir(name):
            name = os.path.join(name, "index.html")
        if not name.startswith(os.path.join(self.folder, "")) or not os.path.isfile(name):
            return self.reply(path, 404, b"not found", {"Content-Type": "text/plain"})
        modified = int(os.path.getmtime(name))
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if email.utils.parsedate_to_datetime(since).timestamp() >= modified:
                    return self.reply(path, 304, b"", {})
            except (TypeError, ValueError):
                pass
        kind = {".wasm": "application/wasm", ".js": "text/javascript", ".webmanifest": "application/manifest+json",
                ".gz": "application/gzip"}.get(os.path.splitext(name)[1]) or mimetypes.guess_type(name)[0] \
            or "application/octet-stream"
        body = open(name, "rb").read()
        headers = {"Content-Type": kind, "Last-Modified": email.utils.formatdate(modified, usegmt=True)}
        if self.gzip_on and kind.startswith(COMPRESSIBLE) and "gzip" in self.headers.get("Accept-Encoding", ""):
            body = gzip.compress(body, 6)
            headers["Content-Encoding"] = "gzip"
            headers["Vary"] = "Accept-Encoding"
        self.reply(path, 200, body, headers)

    def reply(self, path, status, body, headers):
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        head = len(b"".join(self._headers_buffer)) + 2
        self.end_headers()
        self.wfile.write(body)
        with self.lock:
            self.sent.append((path, status, len(body), head))


def first_load(site, gzip_on):
    """Everything a first visit fetches: the page until it waits for a key,
    and the service worker's installation, until the network is quiet."""
    class Host(StaticHost):
        pass
    Host.folder, Host.gzip_on, Host.sent = os.path.abspath(site), gzip_on, []
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Host)
    httpd.daemon_threads = True
    B.start_serving(httpd)
    url = "http://127.0.0.1:%d/" % httpd.server_address[1]
    try:
        with B.Browser() as b:
            b.send("Page.navigate", url=url)
            b.wait_for("typeof talvexPage === 'object' && talvexPage.run && "
                       "talvexPage.transcript().length > 100 && "
                       "document.getElementById('status').textContent === 'press a key or tap to fly'", 30, "the key wait")
            b.wait_for("navigator.serviceWorker.controller !== null", 30, "the service worker")
            quiet_since, count = time.monotonic(), len(Host.sent)
            while time.monotonic() - quiet_since < 1.5:
                time.sleep(0.1)
                if len(Host.sent) != count:
                    quiet_since, count = time.monotonic(), len(Host.sent)
    finally:
        httpd.shutdown()
        httpd.server_close()
    files = [(p, st, body) for p, st, body, _ in Host.sent]
    headers = sum(h for _, _, _, h in Host.sent)
    return files, headers


# --- CPU a frame: the page against a minimal page ---------------------------------

MINIMAL_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>minimal</title><style>
html, body { margin: 0; background: #000; }
canvas { display: block; width: %(width).2fpx; height: %(height).2fpx; image-rendering: pixelated; }
</style></head><body><canvas id="c" width="320" height="200"></canvas><script>
// A 320 x 200 frame at 50 Hz as simply as a browser shows one: the
// canvas's own pixels, scaled by the browser; 250 stars that move on.
const c = document.getElementById('c').getContext('2d', { alpha: false, desynchronized: %(desynchronized)s });
const image = c.createImageData(320, 200), pixels = new Uint32Array(image.data.buffer);
pixels.fill(0xff000000);
let seed = 1;
const stars = Array.from({ length: 250 }, () => (seed = (seed * 1103515245 + 12345) >>> 0) %% 64000);
window.__frames = 0;
setInterval(() => {
  for (let i = 0; i < stars.length; i++) {
    pixels[stars[i]] = 0xff000000;
    stars[i] = (stars[i] + 321 + i) %% 64000;
    pixels[stars[i]] = 0xffc0c0c0;
  }
  c.putImageData(image, 0, 0);
  window.__frames++;
}, 20);
</script></body></html>
"""


def renderer_cpu(b, count_expression, frames):
    """CPU a frame of the page's renderer process (and of all of Chromium)
    over the next frames frames."""
    procs = chromium_processes(b.process.pid)
    start = b.evaluate(count_expression)
    before = {pid: cpu_seconds(pid) for pid in procs}
    b.wait_for("%s >= %d" % (count_expression, start + frames), frames * 0.05 + 30)
    after = {pid: cpu_seconds(pid) for pid in procs if os.path.exists("/proc/%d" % pid)}
    shown = b.evaluate(count_expression) - start
    per_kind = {}
    for pid, kind in procs.items():
        if pid in after:
            per_kind[kind] = per_kind.get(kind, 0) + after[pid] - before[pid]
    return {k: v / shown for k, v in per_kind.items()}


def talvex_cpu(site, frames):
    server = B.Server(site)
    try:
        with B.Browser() as b:
            b.send("Page.navigate", url=server.url)
            b.wait_for("typeof talvexPage === 'object' && talvexPage.run && "
                       "document.getElementById('status').textContent === 'press a key or tap to fly'", 30)
            b.key("x")
            for k in "iii":
                b.key(k)
            b.wait_for("talvexPage.run.frames >= 20", 10)
            size = b.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                              " return [r.width, r.height]; })()")
            desync = b.evaluate("document.getElementById('screen').getContext('2d')"
                                ".getContextAttributes().desynchronized")
            cpu = renderer_cpu(b, "talvexPage.run.frames", frames)
            b.key("\x1b")
            return cpu, size, desync
    finally:
        server.close()


def minimal_cpu(size, frames, desynchronized=False):
    folder = tempfile.mkdtemp(prefix="talvex-minimal-")
    try:
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(MINIMAL_PAGE % {"width": size[0], "height": size[1],
                                    "desynchronized": "true" if desynchronized else "false"})
        server = B.Server(folder)
        try:
            with B.Browser() as b:
                b.send("Page.navigate", url=server.url)
                b.wait_for("window.__frames >= 20", 10)
                return renderer_cpu(b, "window.__frames", frames)
        finally:
            server.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def site_files(site):
    """The site's files, those in its folders (docs/) by their paths in it."""
    names = []
    for folder, _, files in os.walk(site):
        names += [os.path.relpath(os.path.join(folder, f), site) for f in files]
    return sorted(names)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", default=os.path.join(root, "build", "talvex"))
    ap.add_argument("--frames", type=int, default=1000)
    ap.add_argument("--rounds", type=int, default=2)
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

    print("site files (raw / gzip -9):")
    for name in site_files(site):
        data = open(os.path.join(site, name), "rb").read()
        print("  %-20s %8d B  %8d B" % (name, len(data), len(gzip.compress(data, 9))))

    print("first load over the wire (a first visit: the page to its key wait and the service worker installed):")
    for gzip_on in (False, True):
        files, headers = first_load(site, gzip_on)
        body = sum(n for _, _, n in files)
        print("  server %-13s %7d B (%d B of files in %d answers, %d B of headers)" % (
            "gzipping:" if gzip_on else "plain:",
            body + headers, body, len(files), headers))
        for path, status, n in sorted(files, key=lambda f: -f[2]):
            print("      %-22s %3d %8d B" % (path, status, n))

    print("CPU a frame over %d frames, interleaved, %d rounds (the minimal page's picture as large as the page's):" % (
        args.frames, args.rounds))
    rounds = []
    for r in range(args.rounds):
        page, size, desync = talvex_cpu(site, args.frames)
        minimal = minimal_cpu(size, args.frames)
        minimal_desync = minimal_cpu(size, args.frames, desynchronized=True)
        rounds.append((page, minimal))
        print("  round %d: renderer: page %.3f ms, minimal %.3f ms (%.2fx), minimal on a desynchronized canvas %.3f ms;"
              " all of chromium: page %.3f ms, minimal %.3f ms, minimal desynchronized %.3f ms"
              "; picture %.0f x %.0f CSS px, the page's canvas desynchronized: %s" % (
                  r + 1, page["renderer"] * 1000, minimal["renderer"] * 1000, page["renderer"] / minimal["renderer"],
                  minimal_desync["renderer"] * 1000, sum(page.values()) * 1000, sum(minimal.values()) * 1000,
                  sum(minimal_desync.values()) * 1000, size[0], size[1], desync))
        for kind in sorted(set(page) | set(minimal)):
            print("      %-40s page %.3f ms  minimal %.3f ms" % (kind, page.get(kind, 0) * 1000,
                                                                 minimal.get(kind, 0) * 1000))
    ratio = statistics.median(p["renderer"] / m["renderer"] for p, m in rounds)
    print("  renderer CPU a frame, page / minimal page: median %.2fx (goal at most 1.5x)" % ratio)

    ready, key_to_frame, web_periods, _ = web_run(site, args.frames)
    print("page load (navigation start) to the load report on the console: %.1f ms" % ready)
    print("key press to the first frame: %.1f ms; page load to the first frame with that key: %.1f ms" % (
        key_to_frame, ready + key_to_frame))
    native_periods, native_cpu = native_run(args.native, args.frames, os.path.join(site, "talvex.dat"))
    print("frame period over %d frames:" % args.frames)
    print("  " + periods_line("web", web_periods))
    print("  " + periods_line("native", native_periods))
    print("  native (SDL offscreen) CPU a frame: %.3f ms" % (native_cpu * 1000))


if __name__ == "__main__":
    main()
