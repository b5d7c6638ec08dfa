#!/usr/bin/env python3
"""The page on other devices and around the program, in headless Chromium:
touch (the protocol's touch events on an emulated phone), a gamepad (a fake
navigator.getGamepads), pointer lock's raw motion and its fallback, the
service worker (offline, and a new version replacing the old), share links,
the console with a million comment lines, and the layout on a phone and a
desktop. Flights are checked against the program's own view of the input
the page handed over, as web_test.py's mouse cases do.

usage: page_test.py --site DIR --native TALVEX --reference WEB_VIEW_REFERENCE [--shots DIR] CASE...
"""

import argparse
import base64
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser as B  # noqa: E402
import web_test as W  # noqa: E402
from web_test import check, native, site_with, small_catalogue  # noqa: E402

ENTER, SPACE, ESC = 13, 32, 27
COUNTS_PER_PIXEL = 4  # talvex_controls.js: a drag on the picture


def phone(width, height):
    """A phone held upright (or sideways when wider than high): a touch
    screen of three device pixels a CSS pixel."""
    def before(b):
        b.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=3, mobile=True,
               screenOrientation={"type": "portraitPrimary" if height > width else "landscapePrimary",
                                  "angle": 0 if height > width else 90})
        b.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    return before


def desktop(width, height):
    def before(b):
        b.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False)
    return before


def box(p, selector):
    return p.ev("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                " return [r.left, r.top, r.width, r.height]; })()" % selector)


def middle(p, selector):
    x, y, w, h = box(p, selector)
    return x + w / 2, y + h / 2


def touches(p, kind, points):
    """Touch events: points maps a finger's id to where it is (x, y)."""
    p.b.send("Input.dispatchTouchEvent", type=kind,
             touchPoints=[{"x": x, "y": y, "id": i, "radiusX": 5, "radiusY": 5, "force": 1}
                          for i, (x, y) in points.items()])


def tap(p, selector):
    x, y = middle(p, selector)
    touches(p, "touchStart", {0: (x, y)})
    touches(p, "touchEnd", {})


def status_text(p):
    return p.ev("document.getElementById('status').textContent")


def wait_frames(p, more):
    p.wait("__frames.length >= %d" % (p.frames() + more), 10, "%d more frames" % more)


# Counts the keys the touch controls and the gamepad hand to the program,
# and the clicks the page is given.
KEY_SPY = r"""
(() => {
  const input = talvexPage.input, key = input.key;
  window.__keysGiven = 0;
  input.key = (...codes) => { window.__keysGiven++; key.apply(input, codes); };
})()
"""


def key_given(p, action, what):
    """Does the action (a tap, a button), then waits until it has handed a
    key to the program and the program has taken it from the queue."""
    given = p.ev("__keysGiven")
    action()
    p.wait("__keysGiven > %d && talvexPage.pendingKeys().length === 0" % given, 10, what)


def log_sum(p):
    return p.ev("talvexPage.pointerLog.reduce((s, r) => [s[0] + r[0], s[1] + r[1]], [0, 0])")


def check_view(p, args, what, until, catalogue=None):
    """Every second frame of the flight before frame until equals the
    program's own view after the mouse readings the page handed over before
    it (frame n is drawn after the readings of frames 1 .. n-1; the first
    finds the driver just reset). The pointer log must have been on from
    before the flight. (The view knows no keys: until is the last frame
    shown before one was sent.)"""
    cat = catalogue or os.path.join(args.site, "talvex.dat")
    log = p.ev("talvexPage.pointerLog")
    lengths = p.ev("__logLength")
    checked = 0
    for i in range(2, min(until, len(lengths)), 2):
        n = i + 1
        readings = ["0,0,0"] + ["%d,%d,%d" % tuple(r[:3]) for r in log[:n - 2]]
        want = subprocess.run([args.reference, cat] + readings, stdout=subprocess.PIPE, check=True).stdout
        got = p.frame(i)
        differing = sum(1 for a, b in zip(got, want) if a != b)
        check(differing == 0, "%s: frame %d differs from the program's view in %d pixels" % (what, n, differing))
        checked += 1
    check(checked >= 10, "%s: only %d frames checked" % (what, checked))
    return checked, log


def streaming(p, frames=4):
    """How many pixels change from frame to frame over the last frames."""
    n = p.frames()
    changes = []
    for i in range(n - frames, n - 1):
        a, b = p.frame(i), p.frame(i + 1)
        changes.append(sum(1 for x, y in zip(a, b) if x != y))
    return changes


# --- touch ---------------------------------------------------------------------

FAKE_WAKE_LOCK = r"""
window.__wake = [];
Object.defineProperty(navigator, 'wakeLock', { value: { request(kind) {
  __wake.push('request ' + kind);
  const lock = new EventTarget();
  lock.release = () => { __wake.push('release'); lock.dispatchEvent(new Event('release')); return Promise.resolve(); };
  return Promise.resolve(lock);
} } });
"""


def case_touch(args):
    """On a phone: a tap starts the flight; a drag on the picture turns and
    tilts by 4 counts a CSS pixel; Faster and Slower held stream the stars
    forward and back, with a second finger steering; Stop stops; End ends
    with status 1. Every frame is the program's own view of that input. The
    screen is kept awake while flying, and only then."""
    def before(b):
        phone(390, 844)(b)
        b.send("Page.addScriptToEvaluateOnNewDocument", source=FAKE_WAKE_LOCK)
    with W.Page(args, args.site, before=before) as p:
        p.wait_key_wait()
        check(status_text(p) == "press a key or tap to fly", "status at the key wait: %r" % status_text(p))
        check(p.ev("document.body.classList.contains('has-touch')"), "the page did not see a touch screen")
        check(p.ev("getComputedStyle(document.querySelector('#howto .for-touch')).display") == "list-item",
              "the touch help is not shown")
        p.ev("talvexPage.logPointer(true)")
        p.ev(KEY_SPY)
        tap(p, "#console")
        p.wait("__frames.length >= 3", 10, "the flight after a tap")
        check(status_text(p) == "flying", "status in flight: %r" % status_text(p))
        check(p.ev("__wake") == ["request screen"], "wake lock in flight: %s" % p.ev("__wake"))
        for control in ("#faster", "#slower", "#stop", "#end"):
            check(p.ev("document.querySelector(%r).offsetParent !== null" % control), "%s is not shown" % control)

        # A drag on the picture: 100 px right and 30 px down, in steps.
        x, y = middle(p, "#screen")
        touches(p, "touchStart", {1: (x, y)})
        for step in range(1, 11):
            touches(p, "touchMove", {1: (x + 10 * step, y + 3 * step)})
        touches(p, "touchEnd", {})
        p.wait("(s => s[0] === %d && s[1] === %d)(talvexPage.pointerLog.reduce("
               "(s, r) => [s[0] + r[0], s[1] + r[1]], [0, 0]))" % (100 * COUNTS_PER_PIXEL, 30 * COUNTS_PER_PIXEL),
               10, "the drag's counts")
        wait_frames(p, 3)

        # Faster held for a while: the stars stream.
        fx, fy = middle(p, "#faster")
        touches(p, "touchStart", {2: (fx, fy)})
        wait_frames(p, 50)
        touches(p, "touchEnd", {})
        wait_frames(p, 4)
        moving = streaming(p)
        print("  pixels changing a frame after Faster: %s" % moving)
        check(min(moving) > 5, "after Faster the stars do not stream: %s pixels change" % moving)

        # Slower held by one finger while another drags back 50 px.
        sx, sy = middle(p, "#slower")
        touches(p, "touchStart", {3: (sx, sy), 4: (x, y)})
        for step in range(1, 6):
            touches(p, "touchMove", {3: (sx, sy), 4: (x - 10 * step, y)})
            wait_frames(p, 1)
        wait_frames(p, 3)
        touches(p, "touchEnd", {})
        wait_frames(p, 3)

        # Stop, tapped at once after a swipe (when the browser sends no
        # click): the speed is 0, and with no motion the view stands still
        # from the frame after the program took the key.
        keyed = p.frames()
        touches(p, "touchStart", {5: (x, y)})
        for step in range(1, 11):
            touches(p, "touchMove", {5: (x + 10 * step, y)})
        touches(p, "touchEnd", {})
        key_given(p, lambda: tap(p, "#stop"), "the Stop tap's key")
        wait_frames(p, 5)
        check(streaming(p) == [0, 0, 0], "after Stop the view still moves: %s" % streaming(p))

        # End asks for a second tap: one alone does not end the flight.
        tap(p, "#end")
        wait_frames(p, 5)
        check(p.status() is None and p.ev("document.getElementById('end').textContent") == "End?",
              "one tap on End: status %r, End reads %r" % (p.status(), p.ev("document.getElementById('end').textContent")))
        tap(p, "#end")
        check(p.wait_status(5) == 1, "End: exit status %r" % p.status())
        check(status_text(p) == "flight ended: Esc", "status after End: %r" % status_text(p))
        p.wait("__wake.length === 2", 5, "the wake lock's release")
        check(p.ev("__wake") == ["request screen", "release"], "wake lock after End: %s" % p.ev("__wake"))
        checked, log = check_view(p, args, "touch", keyed)
        dx, dy = sum(r[0] for r in log), sum(r[1] for r in log)
        check((dx, dy) == (150 * COUNTS_PER_PIXEL, 30 * COUNTS_PER_PIXEL), "the drags added up to %d,%d counts" % (dx, dy))
        held = [r[2] for r in log]
        check(held.count(1) >= 45 and held.count(2) >= 5, "Faster / Slower readings: %d / %d" % (held.count(1), held.count(2)))
        print("touch: %d frames checked, %d readings, %d held faster, %d slower" % (
            checked, len(log), held.count(1), held.count(2)))


# --- gamepad ---------------------------------------------------------------------

FAKE_PAD = r"""
window.__pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
  axes: [0, 0, 0, 0],
  buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
window.__press = function (i, value) {
  __pad.buttons[i] = { pressed: value > 0.1, touched: value > 0, value: value };
};
navigator.getGamepads = function () { return [window.__pad, null, null, null]; };
"""


def case_gamepad(args):
    """A gamepad: any button passes the key wait; the left stick turns and
    tilts (1000 counts a second at full deflection); the right trigger is
    the left button, the left shoulder the right one; A is space, Start Esc.
    Every frame is the program's own view of what the page handed over."""
    with W.Page(args, args.site,
                before=lambda b: b.send("Page.addScriptToEvaluateOnNewDocument", source=FAKE_PAD)) as p:
        p.wait_key_wait()
        p.ev("talvexPage.logPointer(true)")
        p.ev(KEY_SPY)
        p.ev("__press(3, 1)")   # Y: any button
        p.wait("__frames.length >= 3", 10, "the flight after a button")
        p.ev("__press(3, 0)")
        check(p.ev("document.body.classList.contains('has-gamepad')"), "the gamepad help is not shown")

        # The stick right and a little toward you for half a second.
        start = p.ev("performance.now()")
        p.ev("__pad.axes[0] = 1; __pad.axes[1] = 0.5")
        time.sleep(0.5)
        p.ev("__pad.axes[0] = 0; __pad.axes[1] = 0")
        seconds = (p.ev("performance.now()") - start) / 1000
        wait_frames(p, 3)
        dx, dy = log_sum(p)
        # At (1, 0.5) the deflection is 1.118: full, along the stick.
        want = 1000 * seconds / 1.118
        check(0.7 * want < dx < 1.15 * want and abs(dy - dx / 2) <= 2,
              "the stick gave %d,%d counts in %.2f s (about %d,%d expected)" % (dx, dy, seconds, want, want / 2))

        # One reading of Infinity (a pad's fault) turns nothing, and the
        # stick turns again after it.
        p.ev("__pad.axes[0] = Infinity")
        wait_frames(p, 3)
        p.ev("__pad.axes[0] = -Infinity; __pad.axes[1] = NaN")
        wait_frames(p, 3)
        p.ev("__pad.axes[0] = 0; __pad.axes[1] = 0")
        wait_frames(p, 2)
        check(p.ev("talvexPage.pendingMotion().every(Number.isFinite)"), "the motion is no longer a number")
        before = log_sum(p)
        p.ev("__pad.axes[0] = 1")
        wait_frames(p, 10)
        p.ev("__pad.axes[0] = 0")
        wait_frames(p, 3)
        turned = log_sum(p)[0] - before[0]
        check(turned > 50, "after Infinity the stick turned %d counts in 10 frames" % turned)
        # Turned back, so the flight after looks where it did before.
        p.ev("talvexPage.input.motion(%d, 0)" % -turned)
        wait_frames(p, 3)
        p.ev("__press(7, 1)")   # right trigger: faster
        wait_frames(p, 40)
        p.ev("__press(7, 0)")
        wait_frames(p, 4)
        moving = streaming(p)
        check(min(moving) > 5, "after the trigger the stars do not stream: %s" % moving)
        p.ev("__press(4, 1)")   # left shoulder: slower
        wait_frames(p, 5)
        p.ev("__press(4, 0)")
        p.ev("__press(6, 0.3)")  # the left trigger pressed a little: nothing
        wait_frames(p, 3)
        p.ev("__press(6, 0)")
        keyed = p.frames()
        key_given(p, lambda: p.ev("__press(0, 1)"), "A's key")   # A: space, stop
        p.ev("__press(0, 0)")
        wait_frames(p, 5)
        check(streaming(p) == [0, 0, 0], "after A the view still moves: %s" % streaming(p))
        p.ev("__press(9, 1)")   # Start: Esc
        check(p.wait_status(5) == 1, "Start: exit status %r" % p.status())
        checked, log = check_view(p, args, "gamepad", keyed)
        # After the end, a button flies again.
        p.ev("__press(9, 0)")
        p.ev("window.__firstRun = talvexPage.run")
        time.sleep(0.3)
        check(p.ev("talvexPage.run === __firstRun"), "a held Start began a second flight")
        p.ev("__press(3, 1)")   # Y
        p.wait("talvexPage.run !== __firstRun", 5, "a second run after Y")
        p.ev("__press(3, 0)")
        p.wait_key_wait()
        first = p.frames()
        p.ev("__press(0, 1)")   # A: any button passes the key wait
        p.wait("__frames.length >= %d" % (first + 3), 10, "the second flight")
        p.ev("__press(0, 0)")
        p.ev("__press(9, 1)")
        check(p.wait_status(5) == 1, "the second flight: exit status %r" % p.status())
        held = [r[2] for r in log]
        check(held.count(1) >= 35 and 3 <= held.count(2) <= 8,
              "trigger / shoulder readings: %d / %d" % (held.count(1), held.count(2)))
        print("gamepad: %d frames checked, stick %d,%d counts in %.2f s" % (checked, dx, dy, seconds))


# --- pointer lock -------------------------------------------------------------------

LOCK_SPY = r"""
window.__lockCalls = [];
(function () {
  const original = HTMLCanvasElement.prototype.requestPointerLock;
  HTMLCanvasElement.prototype.requestPointerLock = function (options) {
    __lockCalls.push(options && options.unadjustedMovement ? 'raw' : 'plain');
    if (options && options.unadjustedMovement) {
      if (window.__rawOffered) {
        const p = original.call(this);   // locked as the raw lock would be
        return p && p.then ? p : Promise.resolve();
      }
      return Promise.reject(new DOMException('no raw motion here', 'NotSupportedError'));
    }
    return original.call(this);
  };
})();
"""


def case_pointer_lock(args):
    """The lock asks for raw motion (unadjustedMovement) first; where the
    browser refuses it, the plain lock is taken, and motion turns the same."""
    cat = os.path.join(args.site, "talvex.dat")
    for offered in (True, False):
        spy = LOCK_SPY + ("window.__rawOffered = true;" if offered else "")
        with W.Page(args, args.site,
                    before=lambda b: b.send("Page.addScriptToEvaluateOnNewDocument", source=spy)) as p:
            p.wait_key_wait()
            p.b.key("x")
            p.lock_pointer()
            calls = p.ev("__lockCalls")
            want = ["raw"] if offered else ["raw", "plain"]
            check(calls == want, "raw offered %s: the lock was asked %s" % (offered, calls))
            check(p.ev("talvexPage.lockRaw") == offered, "raw offered %s: lockRaw %r" % (offered, p.ev("talvexPage.lockRaw")))
            p.ev("talvexPage.hold(true)")
            p.move(120, -40)
            p.wait("(m => m[0] === 120 && m[1] === -40)(talvexPage.pendingMotion())", 5, "the motion")
            n = p.frames()
            p.ev("talvexPage.hold(false)")
            p.wait("__frames.length >= %d" % (n + 4))
            want_view = subprocess.run([args.reference, cat, "120,-40"], stdout=subprocess.PIPE, check=True).stdout
            check(p.frame(p.frames() - 1) == want_view, "raw offered %s: the view after the motion differs" % offered)
            p.b.key("\x1b")
            check(p.wait_status(5) == 1, "exit status %r" % p.status())
        print("pointer lock, raw motion %s: asked %s" % ("offered" if offered else "refused", calls))


# --- offline and new versions ---------------------------------------------------------

class SwitchableServer(B.Server):
    """A server on one address whose folder can be changed, as a site is
    replaced by its next version; stop() cuts it off as a lost network."""

    def __init__(self, folder):
        self.folder = folder
        server = self

        class Handler(B._Quiet):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=server.folder, **k)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = B.start_serving(self.httpd)
        self.closed = False

    def close(self):
        if not self.closed:
            self.closed = True
            super().close()


def cached_site(p):
    """The talvex caches of the page's origin and the files in each."""
    return p.ev("""(async () => {
      const out = {};
      for (const name of await caches.keys()) {
        const c = await caches.open(name);
        out[name] = (await c.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort();
      }
      return out;
    })()""")


def fly_briefly(p, expected=None):
    p.wait_key_wait()
    if expected is not None:
        check(p.transcript() == expected, "the console bytes differ from the native program's")
    p.b.key("x")
    p.wait("__frames.length >= 5", 10, "frames")
    p.b.key("\x1b")
    check(p.wait_status(5) == 1, "exit status %r" % p.status())


def next_version(args, marker, leave_out=None):
    """A copy of the site as its next version: another heading, and so
    another version of the service worker; leave_out drops a file."""
    folder = site_with(args, open(os.path.join(args.site, "talvex.dat"), "rb").read())
    index = os.path.join(folder, "index.html")
    with open(index) as f:
        text = f.read().replace("<h1>talvex</h1>", "<h1>talvex %s</h1>" % marker)
    with open(index, "w") as f:
        f.write(text)
    worker = os.path.join(folder, "talvex_sw.js")
    with open(worker) as f:
        text = f.read()
    start = text.index("const VERSION = '") + len("const VERSION = '")
    with open(worker, "w") as f:
        f.write(text[:start] + marker + text[start + 16:])
    if leave_out:
        os.remove(os.path.join(folder, leave_out))
    return folder


def case_offline(args):
    """Once opened, the page starts again and flies with the network cut
    (the protocol's offline emulation, and the server gone); the README
    opens too. A new version replaces the cache whole; a version that
    cannot be fetched whole leaves the old one in place."""
    expected, _, _ = native(args.native, W.bundled(args), b"x\x1b")
    v2 = next_version(args, "v2")
    broken = next_version(args, "v3", leave_out="talvex.wasm.gz")
    server = SwitchableServer(args.site)
    try:
        with W.Page(args, args.site, server=server) as p:
            fly_briefly(p, expected)
            p.wait("navigator.serviceWorker.controller !== null", 20, "the service worker")
            caches = cached_site(p)
            check(len(caches) == 1, "caches: %s" % list(caches))
            files = list(caches.values())[0]
            for name in ("", "talvex.js.gz", "talvex.wasm.gz", "talvex.dat.gz", "README.html.gz",
                         "talvex_page.js.gz", "talvex_controls.js.gz", "talvex_site.js", "talvex_page.css",
                         "talvex.svg", "talvex.webmanifest"):
                check(name in files, "%s is not cached: %s" % (name, files))

            # A new version: fetched whole, then the old cache is gone.
            server.folder = v2
            p.b.send("Page.reload", ignoreCache=False)
            fly_briefly(p)
            p.wait("(async () => (await caches.keys()).length === 1 && (await caches.keys())[0].endsWith(' v2'))()",
                   20, "the new version's cache alone")
            p.wait("document.getElementById('notice').textContent.includes('A new version of talvex is ready')", 10,
                   "the page to say that a new version is ready")
            p.b.send("Page.reload", ignoreCache=False)
            p.wait("document.querySelector('h1') && document.querySelector('h1').textContent === 'talvex v2'", 20,
                   "the new version's page")
            fly_briefly(p)
            old = list(cached_site(p))

            # A version with a file missing never takes over.
            server.folder = broken
            p.b.send("Page.reload", ignoreCache=False)
            fly_briefly(p)
            time.sleep(1)
            p.ev("navigator.serviceWorker.getRegistration().then((r) => r && r.update()).catch(() => 0)")
            time.sleep(1)
            check(list(cached_site(p)) == old, "a broken version changed the cache: %s" % list(cached_site(p)))

            # The network cut: offline emulation, and no server at all.
            p.b.send("Network.enable")
            p.b.send("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
            server.close()
            p.b.send("Page.reload", ignoreCache=False)
            p.wait("document.querySelector('h1') && document.querySelector('h1').textContent === 'talvex v2'", 20,
                   "the page offline")
            fly_briefly(p, expected)
            p.b.send("Page.navigate", url=server.url + "README.html")
            p.wait("document.title === 'talvex: README' && document.querySelector('h1') !== null"
                   " && document.querySelector('h1').textContent === 'talvex'",
                   20, "the README offline")
            p.b.send("Page.navigate", url=server.url + "?catalogue=" + server.url + "talvex.dat")
            p.wait("typeof talvexPage === 'object' && talvexPage.run !== null", 20, "the page offline with a share link")
            p.wait_status(20)
            check("could not be" in p.ev("document.getElementById('notice').textContent"),
                  "offline share link: %r" % p.ev("document.getElementById('notice').textContent"))
        print("offline: cached %d files; v2 replaced v1; v3 with a file missing left v2" % len(files))
    finally:
        server.close()
        for folder in (v2, broken):
            shutil.rmtree(folder, ignore_errors=True)


# --- share links ------------------------------------------------------------------------

MOST = 16 * 1024 * 1024


class OtherHost(http.server.BaseHTTPRequestHandler):
    """Another web host (another origin) with catalogues to share: most
    answers let other pages read them (CORS), some do not."""
    good = b""

    def log_message(self, *a):
        pass

    def send(self, status, body, kind="application/octet-stream", cors=True, length=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        if cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def do_GET(self):
        path = self.path.split("?")[0]
        if path in ("/stars.dat", "/100%.dat"):
            self.send(200, self.good)
        elif path == "/private.dat":
            self.send(200, self.good, cors=False)
        elif path == "/said-huge.dat":
            self.send(200, b"#x\r\n", length=MOST + 1)
        elif path == "/huge.dat":
            # No length told: the page must count as it reads.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            try:
                line = b"# " + b"x" * 1021 + b"\r\n"
                for _ in range(MOST // len(line) + 64):
                    self.wfile.write(line * 1)
            except OSError:
                pass
        elif path == "/picture.png":
            self.send(200, b"\x89PNG\r\n\x1a\n" + bytes(100), kind="image/png")
        elif path == "/binary.dat":
            self.send(200, b"#x\r\n\x00\x01\x02\x00" * 100)
        elif path == "/page.html":
            self.send(200, b"<html><body>Not here</body></html>", kind="text/html; charset=utf-8")
        else:
            self.send(404, b"not found", kind="text/plain")


SHARED_TITLE = b'#Sdilene <img src=x onerror="window.__ran=1"> hvezdy'
SHARE_CASES = [
    # address (on the other host unless it has a scheme), what the notice says
    ("stars.dat", None),
    ("100%.dat", None),   # a bare % in the name: no percent-encoding to undo
    ("missing.dat", "was not found (HTTP 404)"),
    ("private.dat", "was refused: its server does not let other pages read it"),
    ("said-huge.dat", "is too large: 16.0 MB"),
    ("huge.dat", "is too large: more than 16.0 MB"),
    ("picture.png", "is not text but image/png"),
    ("binary.dat", "is not text (it holds NUL bytes)"),
    ("page.html", "is a web page (text/html), not a catalogue"),
    ("javascript:window.__ran=1", "only http and https addresses are"),
    ("data:text/plain,%23x%0D%0A1%202%203%204", "only http and https addresses are"),
    ("http://user:secret@127.0.0.1:1/x.dat", "an address with a user name or password"),
    ("http://127.0.0.1:1/closed.dat", "could not be reached"),
]


def case_share_links(args, failures=False):
    """?catalogue=URL flies through that catalogue, byte for byte as the
    native program would; every failure is told in words, after which the
    program reports its own open error (status 0); nothing from the address
    or the catalogue runs as script or shows as markup. (The links that fly
    and the links that fail are two cases, each a test of its own.)"""
    from urllib.parse import quote
    good = small_catalogue(300, SHARED_TITLE)
    OtherHost.good = good
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), OtherHost)
    other.daemon_threads = True
    B.start_serving(other)
    host = "http://127.0.0.1:%d/" % other.server_address[1]
    missing, missing_status, _ = native(args.native, None, b"x\x1b")
    flown, _, frames = native(args.native, good, b"x\x1b", record=True)
    try:
        for address, words in SHARE_CASES:
            if (words is not None) != failures:
                continue
            url = address if ":" in address else host + address
            with W.Page(args, args.site, query="?catalogue=" + quote(url, safe="")) as p:
                if words is None:
                    p.wait_key_wait()
                    check(p.transcript() == flown, "%s: console bytes differ from the native program's" % address)
                    shown = p.ev("document.getElementById('console').textContent")
                    check(SHARED_TITLE[1:].decode() in shown and p.ev("document.querySelector('#console img')") is None,
                          "%s: the title is not shown as plain text" % address)
                    check(p.ev("document.getElementById('notice').hidden"), "%s: a notice was shown" % address)
                    check(p.ev("talvexPage.run.name") == address, "%s: the run is named %r" % (address, p.ev("talvexPage.run.name")))
                    p.b.key("x")
                    p.wait("__frames.length >= 1")
                    check(p.frame(0) == frames[0][1], "%s: the first frame differs from the native one" % address)
                    p.b.key("\x1b")
                    check(p.wait_status(5) == 1, "%s: exit status %r" % (address, p.status()))
                else:
                    status = p.wait_status(40)
                    notice = p.ev("document.getElementById('notice').textContent")
                    check(words in notice, "%s: the notice says %r" % (address, notice))
                    check(p.ev("getComputedStyle(document.getElementById('notice')).display") != "none",
                          "%s: the notice is not shown" % address)
                    check(status == missing_status == 0 and p.transcript() == missing,
                          "%s: status %r, console %r" % (address, status, p.transcript()))
                check(p.ev("window.__ran === undefined && document.querySelector('#notice *') === null"),
                      "%s: something from the address ran or became markup" % address)
            print("share link %s: %s" % (address, words or "flown"))
        if failures:
            return
        # An empty share link flies the bundled catalogue.
        bundled, _, _ = native(args.native, W.bundled(args), b"x\x1b")
        with W.Page(args, args.site, query="?catalogue=") as p:
            p.wait_key_wait()
            check(p.transcript() == bundled, "?catalogue=: the console is not the bundled catalogue's")
            check(p.ev("document.getElementById('notice').hidden"), "?catalogue=: a notice: %r"
                  % p.ev("document.getElementById('notice').textContent"))
        print("share link ?catalogue= (empty): the bundled stars")
    finally:
        other.shutdown()
        other.server_close()


# --- the console ------------------------------------------------------------------

def case_many_comments(args):
    """A catalogue of a million comment lines (a million dots on the
    console) reaches the load report within seconds, with the console bytes
    of the native program; the page's console then shows its end."""
    cat = b"#Mnoho komentaru\r\n" + b"#\r\n" * 1000000 + small_catalogue(50)[40:]
    expected, status, _ = native(args.native, cat, b"x\x1b")
    folder = site_with(args, cat)
    try:
        with W.Page(args, folder) as p:
            start = time.monotonic()
            p.wait("typeof talvexPage === 'object' && talvexPage.run && talvexPage.run.transcript.length >= %d"
                   % len(expected.split(b"talvex, 2026")[0]), 60, "the load report")
            seconds = time.monotonic() - start
            p.wait_key_wait()
            check(p.transcript() == expected, "the console bytes differ from the native program's")
            shown = p.ev("(() => { const t = document.getElementById('console').textContent;"
                         " return [t.length, t.slice(-80)]; })()")
            check(shown[1].endswith("talvex@example.org>"), "the console's end: %r" % shown[1])
            check(seconds < 20, "the load report took %.1f s" % seconds)
            p.b.key("x")
            p.wait("__frames.length >= 2")
            p.b.key("\x1b")
            check(p.wait_status(5) == status, "exit status %r" % p.status())
        print("many comments: 1,000,000 comment lines to the report in %.2f s (page opened to report), %d characters shown"
              % (seconds, shown[0]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_bundled_unpacked(args):
    """The bundled catalogue the page unpacks is data/talvex.dat byte for
    byte, and so is every small catalogue packed the site's way, whatever
    its form (records, comments, LF ends, an odd number, no last line end)."""
    source = open(os.path.join(W.ROOT, "data", "talvex.dat"), "rb").read()
    odd = [
        ("records", small_catalogue(30)),
        ("LF line ends", small_catalogue(30).replace(b"\r\n", b"\n")),
        ("minus zero", small_catalogue(10) + b"-0.000 1 2 3\r\n"),
        ("no last line end", small_catalogue(10)[:-2]),
        ("comment after records", small_catalogue(10) + b"#konec\r\n"),
        ("exponent", b"#E\r\n1e3 2 3 4\r\n"),
        ("wide numbers", b"#W\r\n4294967295 -2147483648 0 1\r\n0 0 0 0\r\n"),
        ("latin-1 title", b"#\xe8erven\xe9 hv\xeczdy\r\n1.5 2.5 3.5 4\r\n"),
    ]
    import catalogue_pack
    with W.Page(args, args.site) as p:
        p.wait_key_wait()
        got = base64.b64decode(p.ev("__b64(talvexPage.catalogueBytes)"))
        check(got == source, "the page's bundled catalogue differs from data/talvex.dat (%d bytes, %d)" % (
            len(got), len(source)))
        for name, data in odd:
            packed = base64.b64encode(catalogue_pack.pack(data)).decode()
            back = p.ev("""(async () => {
              const gz = Uint8Array.from(atob('%s'), (c) => c.charCodeAt(0));
              const stream = new Blob([gz]).stream().pipeThrough(new DecompressionStream('gzip'));
              const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
              return __b64(talvexSite.unpackCatalogue(bytes));
            })()""" % packed)
            check(base64.b64decode(back) == data, "%s: unpacked differently" % name)
    print("bundled unpacked: %d bytes as data/talvex.dat; %d odd catalogues" % (len(source), len(odd)))


# --- the layout -------------------------------------------------------------------------

BROKEN_WORDS = r"""(() => {
  // Words (of the page's own text and the console's) that the lines
  // break in the middle: a word in two or more boxes of lines.
  const broken = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement || node.parentElement.closest('[hidden], script, style')) continue;
    if (!node.parentElement.offsetParent && node.parentElement !== document.body) continue;
    const re = /\S+/g;
    let m;
    while ((m = re.exec(node.data))) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const tops = new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top)));
      if (tops.size > 1) broken.push(m[0]);
    }
  }
  return broken;
})()"""

CONTROLS_CLEAR = r"""(() => {
  // Every control shown: within the screen, not over the middle half of
  // the picture, and large enough for a finger on a touch screen.
  const pic = document.getElementById('screen').getBoundingClientRect();
  const mid = { left: pic.left + pic.width / 4, right: pic.right - pic.width / 4,
                top: pic.top + pic.height / 4, bottom: pic.bottom - pic.height / 4 };
  const touch = document.body.classList.contains('has-touch');
  const faults = [];
  for (const el of document.querySelectorAll('button, .button, a')) {
    const r = el.getBoundingClientRect();
    if (!el.offsetParent || r.width === 0) continue;
    // Under the flight's stage (on a touch screen it covers the page), a
    // control is out of reach, not in the way.
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (hit && hit !== el && !el.contains(hit) && hit.closest('#stage')) continue;
    const name = el.id || el.textContent.trim();
    const inStage = el.closest('#stage') !== null;
    if (inStage && (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5))
      faults.push(name + ' off the screen');
    if (r.left < mid.right && r.right > mid.left && r.top < mid.bottom && r.bottom > mid.top)
      faults.push(name + ' over the picture');
    if (touch && inStage && (r.width < 44 || r.height < 44)) faults.push(name + ' small: ' + r.width + 'x' + r.height);
  }
  if (Math.abs(pic.width / pic.height - 4 / 3) > 0.01) faults.push('picture ' + pic.width + 'x' + pic.height);
  if (pic.left < -0.5 || pic.top < -0.5 || pic.right > innerWidth + 0.5 || pic.bottom > innerHeight + 0.5)
    faults.push('picture off the screen');
  if (document.documentElement.scrollWidth > innerWidth + 1) faults.push('the page is wider than the screen');
  return faults;
})()"""

# The page's content security policy must refuse nothing the page itself does.
CSP_WATCH = r"""
window.__refused = [];
document.addEventListener('securitypolicyviolation', (e) => __refused.push(e.violatedDirective + ' ' + e.blockedURI));
"""

LAYOUTS = [
    ("phone upright", 360, 740, True),
    ("phone sideways", 740, 360, True),
    ("desktop", 1280, 800, False),
]


def case_layout(args):
    """At 360 x 740 and 740 x 360 (a phone, touch) and 1280 x 800 (a desktop):
    no word broken in the middle, and in flight a 4:3 picture on the screen
    with no control over its middle; touch controls large enough for a
    thumb; nothing refused by the page's own security policy. Screenshots
    go to --shots when given."""
    for name, width, height, touch in LAYOUTS:
        def before(b, width=width, height=height, touch=touch):
            (phone if touch else desktop)(width, height)(b)
            b.send("Page.addScriptToEvaluateOnNewDocument", source=CSP_WATCH)
        with W.Page(args, args.site, before=before) as p:
            p.wait_key_wait()
            time.sleep(0.2)
            broken = p.ev(BROKEN_WORDS)
            check(not broken, "%s: words broken in the middle: %s" % (name, broken[:10]))
            shot(p, args, name, "console")
            if touch:
                tap(p, "#console")
            else:
                p.b.key("x")
            p.wait("__frames.length >= 3", 10, "the flight")
            for k in "iiiii":
                p.b.key(k)
            wait_frames(p, 10)
            shot(p, args, name, "flying")
            faults = p.ev(CONTROLS_CLEAR)
            check(not faults, "%s: %s" % (name, faults))
            p.b.key("\x1b")
            check(p.wait_status(5) == 1, "%s: exit status %r" % (name, p.status()))
            check(p.ev("__refused") == [], "%s: the page's own policy refused %s" % (name, p.ev("__refused")))
        print("layout %s (%d x %d): clear" % (name, width, height))


def shot(p, args, name, what):
    if not args.shots:
        return
    os.makedirs(args.shots, exist_ok=True)
    data = base64.b64decode(p.b.send("Page.captureScreenshot", format="png")["data"])
    path = os.path.join(args.shots, "%s-%s.png" % (name.replace(" ", "-"), what))
    with open(path, "wb") as f:
        f.write(data)
    print("  screenshot %s" % path)


# --- the picture's size and pixels ----------------------------------------------------

FITS = [
    # name, width, height, touch, what the picture must fill: its width or its height
    ("phone upright", 390, 844, True, "width"),
    ("phone sideways", 844, 390, True, "height"),
    ("laptop", 1280, 800, False, None),
    ("desktop", 1920, 1080, False, None),
]

# The colours of the picture as the browser shows it, from a screenshot of
# it loaded back into the page, and those of the frame it shows.
COLOURS = r"""(async (png, clip) => {
  const image = new Image();
  image.src = 'data:image/png;base64,' + png;
  await image.decode();
  const c = document.createElement('canvas');
  c.width = image.naturalWidth;
  c.height = image.naturalHeight;
  const g = c.getContext('2d');
  g.drawImage(image, 0, 0);
  const count = (data) => {
    const seen = new Set();
    const words = new Uint32Array(data.buffer);
    for (let i = 0; i < words.length; i++) seen.add(words[i]);
    return seen.size;
  };
  const frame = talvexPage.frameCanvas.getContext('2d').getImageData(0, 0, 320, 200).data;
  return [count(g.getImageData(0, 0, c.width, c.height).data), count(frame), c.width, c.height];
})"""


def case_fit(args):
    """In flight the picture is 4:3 and as large as the window allows (on a
    phone the whole width upright, the whole height sideways; on a laptop
    and a desktop within a few lines of the window's height or its whole
    width), the page does not scroll, and a screenshot of the picture holds
    the frame's colours and no more than a few others (sharp pixels, no
    smoothing). Screenshots go to --shots when given."""
    for name, width, height, touch, fills in FITS:
        def before(b, width=width, height=height, touch=touch):
            (phone if touch else desktop)(width, height)(b)
        with W.Page(args, args.site, before=before) as p:
            p.wait_key_wait()
            shot(p, args, name, "console")
            if touch:
                small = p.ev("Array.from(document.querySelectorAll('button'), (b) => [b.id, b.getBoundingClientRect()])"
                             ".filter(([id, r]) => r.width > 0 && (r.width < 44 || r.height < 44))"
                             ".map(([id, r]) => id + ' ' + r.width + 'x' + r.height)")
                check(not small, "%s: buttons too small for a finger: %s" % (name, small))
                tap(p, "#console")
            else:
                p.b.key("x")
            p.wait("__frames.length >= 3", 10, "the flight")
            for k in "iiiii":
                p.b.key(k)
            wait_frames(p, 15)
            p.b.key(" ")
            wait_frames(p, 4)
            x, y, w, h = box(p, "#screen")
            inner = p.ev("[innerWidth, innerHeight, document.documentElement.scrollHeight,"
                         " document.documentElement.scrollWidth]")
            check(abs(w / h - 4 / 3) < 0.01, "%s: the picture is %.1f x %.1f, not 4:3" % (name, w, h))
            check(inner[2] <= inner[1] and inner[3] <= inner[0],
                  "%s: the page scrolls in flight (%d x %d in %d x %d)" % (name, inner[3], inner[2], inner[0], inner[1]))
            if fills == "width":
                check(w >= inner[0] - 0.5, "%s: the picture is %.0f wide of %d" % (name, w, inner[0]))
            elif fills == "height":
                check(h >= inner[1] - 0.5, "%s: the picture is %.0f high of %d" % (name, h, inner[1]))
            else:
                check(h >= inner[1] - 100 or w >= inner[0] - 40,
                      "%s: the picture is %.0f x %.0f in a %d x %d window" % (name, w, h, inner[0], inner[1]))
            png = p.b.send("Page.captureScreenshot", format="png",
                           clip={"x": x, "y": y, "width": w, "height": h, "scale": 1})["data"]
            shown, frame, pw, ph = p.ev("%s(%r)" % (COLOURS, png))
            check(frame >= 2 and shown <= frame + 3,
                  "%s: the picture shows %d colours, the frame has %d" % (name, shown, frame))
            shot(p, args, name, "flying")
            p.b.key("\x1b")
            check(p.wait_status(5) == 1, "%s: exit status %r" % (name, p.status()))
            check(p.ev("document.getElementById('screenshot').disabled"), "%s: Screenshot offered after the end" % name)
        print("fit %s (%d x %d): picture %.0f x %.0f CSS px (%d x %d device px), %d colours, the frame's %d" % (
            name, width, height, w, h, pw, ph, shown, frame))


# --- reaching the page ----------------------------------------------------------------

def case_file_start(args):
    """Opened as a file (file://), the page says in the colour of an error
    that it needs a web server, and the one command that serves it."""
    with B.Browser() as b:
        b.send("Page.navigate", url="file://" + os.path.join(args.site, "index.html"))
        b.wait_for("document.readyState === 'complete' && document.getElementById('status').classList.contains('error')",
                   10, "the error")
        status = b.evaluate("document.getElementById('status').textContent")
        notice = b.evaluate("document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent")
        colour = b.evaluate("getComputedStyle(document.getElementById('status')).color")
        check("web server" in status, "file://: the status says %r" % status)
        check("python3 -m http.server --bind 127.0.0.1 8000" in notice and "http://127.0.0.1:8000/" in notice,
              "file://: the notice says %r" % notice)
        check(colour == "rgb(255, 85, 85)", "file://: the status's colour is %s" % colour)
    print("file start: %s" % status)


def accessible(p, expression):
    """The role and the name of the element expression gives, as the
    browser's accessibility tree has them."""
    obj = p.b.send("Runtime.evaluate", expression=expression)["result"]
    node = p.b.send("DOM.describeNode", objectId=obj["objectId"])["node"]
    tree = p.b.send("Accessibility.getPartialAXTree", backendNodeId=node["backendNodeId"], fetchRelatives=False)
    ax = tree["nodes"][0]
    return ax.get("role", {}).get("value"), ax.get("name", {}).get("value", "")


# Every control at the key wait, as Tab reaches them in order: (id or
# tag, role, name).
TAB_WALK = [
    ("console", "generic", "Text console"),
    ("fly", "button", "Fly"),
    ("open", "button", "Open catalogue…"),
    ("fullscreen", "button", "Full screen"),
    ("A", "link", "Read the README"),
]


def case_tab_walk(args):
    """Tab walks every control at the key wait, each with a name in the
    accessibility tree (a real button for Open catalogue); Screenshot is
    disabled until there is a picture; the canvas is an image with a name,
    the console in Czech, a <noscript> line; the gamepad is named in the
    help from the start. Full screen at the key wait is of the page, which
    shows the console; in flight Tab is the program's."""
    with W.Page(args, args.site, before=desktop(1280, 800)) as p:
        p.wait_key_wait()
        p.b.send("Accessibility.enable")
        walked = []
        for _ in range(len(TAB_WALK)):
            p.b.named_key("Tab", "Tab", 9)
            el = "document.activeElement"
            walked.append((p.ev("%s.id || %s.tagName" % (el, el)),) + accessible(p, el))
        check(walked == TAB_WALK, "the Tab walk: %s" % walked)
        check(p.ev("talvexPage.pendingKeys()") == [] and p.status() is None, "Tab reached the program at the key wait")
        check(p.ev("document.getElementById('screenshot').disabled"), "Screenshot is offered with no picture")
        check(p.ev("document.getElementById('console').lang") == "cs", "the console's language")
        check(p.ev("document.querySelector('noscript') !== null"), "no <noscript> line")
        check(p.ev("getComputedStyle(document.querySelector('#howto .for-gamepad')).display") == "list-item",
              "the gamepad is not in the help")

        # Full screen at the key wait: the page, with its console shown.
        p.ev("document.getElementById('fullscreen').focus()")
        p.b.key("\r")
        p.wait("document.fullscreenElement !== null", 5, "full screen")
        check(p.ev("document.fullscreenElement === document.documentElement"
                   " && document.getElementById('console').getBoundingClientRect().height > 100"),
              "full screen at the key wait does not show the console")
        check(p.ev("talvexPage.pendingKeys()") == [], "Enter on Full screen reached the program")
        p.ev("document.getElementById('console').focus()")
        p.b.key("x")
        p.wait("__frames.length >= 3", 10, "the flight")
        check(not p.ev("document.getElementById('screenshot').disabled"), "Screenshot is disabled in flight")
        check(accessible(p, "document.getElementById('screen')") ==
              ("image", "The flight through the stars, the 320 x 200 VGA screen; click to take the mouse"),
              "the canvas: %s" % (accessible(p, "document.getElementById('screen')"),))
        x, y, w, h = box(p, "#screen")
        check(p.ev("document.fullscreenElement !== null") and h >= p.ev("innerHeight") - 1,
              "in full screen the picture is %.0f x %.0f" % (w, h))
        p.ev("talvexPage.hold(true)")
        p.b.named_key("Tab", "Tab", 9)
        check(p.ev("talvexPage.pendingKeys()") == [9], "in flight Tab queued %s" % p.ev("talvexPage.pendingKeys()"))
        p.ev("talvexPage.hold(false)")
        # (The browser keeps Esc in full screen to leave it.)
        p.ev("document.exitFullscreen()")
        p.wait("document.fullscreenElement === null", 5, "full screen left")
        p.b.key("\x1b")
        check(p.wait_status(5) == 1, "exit status %r" % p.status())
    print("tab walk: %s" % ", ".join(n for _, _, n in walked))


# --- the first load -------------------------------------------------------------------

FIRST_LOAD_MOST = 230 * 1000


def case_first_load(args):
    """A first visit over a server that compresses nothing (the page to
    its key wait, and the service worker's copy of the site) is at most
    230 kB of files."""
    sent = []

    class Counting(http.server.SimpleHTTPRequestHandler):
        """A static host as most are: Last-Modified and conditional
        requests (304), no cache headers."""
        extensions_map = B._Quiet.extensions_map

        def __init__(self, *a, **k):
            super().__init__(*a, directory=args.site, **k)

        def log_message(self, *a):
            pass

        def copyfile(self, source, out):
            data = source.read()
            sent.append((self.path, len(data)))
            out.write(data)

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counting)
    httpd.daemon_threads = True
    B.start_serving(httpd)
    url = "http://127.0.0.1:%d/" % httpd.server_address[1]
    try:
        with B.Browser() as b:
            b.send("Page.navigate", url=url)
            b.wait_for("typeof talvexPage === 'object' && talvexPage.input.state === 'waiting'"
                       " && navigator.serviceWorker.controller !== null", 30, "the key wait and the service worker")
            count, quiet = len(sent), time.monotonic()
            while time.monotonic() - quiet < 1.0:
                time.sleep(0.1)
                if len(sent) != count:
                    count, quiet = len(sent), time.monotonic()
    finally:
        httpd.shutdown()
        httpd.server_close()
    total = sum(n for _, n in sent)
    largest = sorted(sent, key=lambda s: -s[1])[:20]
    check(total <= FIRST_LOAD_MOST, "the first load is %d B (most %d B): largest %s" % (total, FIRST_LOAD_MOST, largest))
    print("first load: %d B in %d files (largest %s)" % (total, len(sent), largest))


# --- the autopilot ----------------------------------------------------------------

AUTOPILOT_SAYS = "autopilot: move the mouse or press a key to take over"


def native_autopilot(args, seed, count):
    """The first frames the native program's autopilot flies through the
    site's catalogue with that seed (offscreen, recorded; ended with Esc)."""
    work = tempfile.mkdtemp(prefix="talvex-page-autopilot-")
    try:
        shutil.copy(os.path.join(args.site, "talvex.dat"), work)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", TALVEX_AUTOPILOT="1", TALVEX_AUTOPILOT_SEED=seed,
                   TALVEX_RECORD="rec")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        p = subprocess.Popen([args.native], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=work, env=env)
        folder = os.path.join(work, "rec")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and (not os.path.isdir(folder) or len(os.listdir(folder)) <= count):
            time.sleep(0.05)
        p.stdin.write(b"\x1b")
        p.stdin.close()
        p.wait(30)
        return [W.read_png(os.path.join(folder, n))[1] for n in sorted(os.listdir(folder))[:count]]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_autopilot(args):
    """?autopilot=SEED: the autopilot passes the key wait and flies, and the
    status line says how to take over; the user's space takes the flight
    over and stops it (the view stands still after); the same seed flies the
    same frames as the native program."""
    with W.Page(args, args.site, query="?autopilot=3") as p:
        p.wait("__frames.length >= 60", 20, "the flight with no key")
        check(status_text(p) == AUTOPILOT_SAYS, "the status says %r" % status_text(p))
        check(min(streaming(p)) > 0, "the autopilot's flight stands still: %s" % streaming(p))
        web_frames = [p.frame(i) for i in range(40)]
        p.b.key(" ")
        p.wait("talvexPage.pendingKeys().length === 0", 10, "the space taken")
        wait_frames(p, 6)
        check(status_text(p) == "flying", "after the space the status says %r" % status_text(p))
        check(streaming(p) == [0, 0, 0], "after the user's space the view still moves: %s" % streaming(p))
        p.b.key("\x1b")
        check(p.wait_status(5) == 1, "Esc: exit status %r" % p.status())
    frames = native_autopilot(args, "3", 40)
    same = sum(1 for a, b in zip(web_frames, frames) if bytes(a) == bytes(b))
    check(len(frames) >= 40 and same == 40, "the page and the native program part: %d of 40 frames the same" % same)
    print("autopilot: the page's first 40 frames are the native program's")


def case_autopilot_phone(args):
    """On a phone the autopilot's notice is on the stage, in words for
    touch, and a tap on the picture takes the flight over."""
    with W.Page(args, args.site, query="?autopilot=3", before=phone(390, 844)) as p:
        p.wait("__frames.length >= 10", 20, "the flight with no key")
        notice = p.ev("(() => { const n = document.getElementById('stage-notice'); const r = n.getBoundingClientRect();"
                      " const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                      " return [n.hidden ? '' : n.textContent, r.top >= 0 && r.bottom <= innerHeight && r.width > 0,"
                      " hit === n || hit === document.getElementById('screen') || n.contains(hit)"
                      " || hit === document.getElementById('view')]; })()")
        check(notice == ["autopilot: tap or move to take over", True, True], "the phone's stage notice: %s" % notice)
        tap(p, "#screen")
        p.wait("document.getElementById('stage-notice').hidden", 5, "the notice to go after a tap")
        check(status_text(p) == "flying", "after the tap the status says %r" % status_text(p))
        p.b.key("\x1b")
        check(p.wait_status(5) == 1, "Esc: exit status %r" % p.status())


def case_attract(args):
    """The attract mode: with no key at the key wait for its time (shortened
    here), the autopilot flies, and the user's motion (through the page's
    input) takes it over."""
    attract = "window.talvexAttractMs = 3000;"
    with W.Page(args, args.site,
                before=lambda b: b.send("Page.addScriptToEvaluateOnNewDocument", source=attract)) as p:
        p.wait_key_wait()
        check(p.frames() == 0, "a flight before the attract mode's time")
        p.wait("__frames.length >= 30", 20, "the attract mode's flight")
        check(status_text(p) == AUTOPILOT_SAYS, "in the attract mode the status says %r" % status_text(p))
        p.ev("talvexPage.input.motion(40, 0)")
        wait_frames(p, 4)
        check(status_text(p) == "flying", "after the user's motion the status says %r" % status_text(p))
        p.b.key("\x1b")
        check(p.wait_status(5) == 1, "Esc: exit status %r" % p.status())


CASES = {
    "autopilot": case_autopilot,
    "autopilot_phone": case_autopilot_phone,
    "attract": case_attract,
    "touch": case_touch,
    "gamepad": case_gamepad,
    "pointer_lock": case_pointer_lock,
    "offline": case_offline,
    "share_links": case_share_links,
    "share_link_failures": lambda args: case_share_links(args, failures=True),
    "many_comments": case_many_comments,
    "bundled_unpacked": case_bundled_unpacked,
    "layout": case_layout,
    "fit": case_fit,
    "file_start": case_file_start,
    "tab_walk": case_tab_walk,
    "first_load": case_first_load,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--reference", required=True)
    ap.add_argument("--shots", help="a folder for the layout's screenshots")
    ap.add_argument("cases", nargs="*", default=list(CASES))
    args = ap.parse_args()
    args.site, args.native, args.reference = map(os.path.abspath, (args.site, args.native, args.reference))
    if not os.path.exists(os.path.join(args.site, "index.html")):
        raise SystemExit("page_test: no site at %s (scripts/build-web.sh builds it)" % args.site)
    failed = []
    for name in args.cases:
        start = time.monotonic()
        try:
            CASES[name](args)
            print("%s: ok (%.1f s)" % (name, time.monotonic() - start))
        except B.Failure as e:
            print("%s: FAILED: %s" % (name, e))
            failed.append(name)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
