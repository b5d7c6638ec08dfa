#!/usr/bin/env python3
"""The web page in headless Chromium, checked against the native program.

Each case serves the built site (or a copy with another catalogue) from this
process, opens it in a headless Chromium of its own and drives it over the
DevTools protocol as a user would: keys, clicks, pointer-locked motion, a
dropped or chosen file. A hook the page offers to tests
(window.talvexFrameHook) hands over every frame the page presents. The
native program, run on the same catalogue with the same keys through piped
standard input, SDL's offscreen driver and TALVEX_RECORD, is the reference.

usage: web_test.py --site DIR --native TALVEX --reference WEB_VIEW_REFERENCE CASE...
"""

import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "src", "pc", "web", "site"))
import browser as B  # noqa: E402
import catalogue_pack  # noqa: E402

FRAME = 320 * 200
OPEN_ERROR = b"Chyba pri otevirani souboru talvex.dat"
# The page's words for the program's end, by exit status.
ENDED = {0: "ended: no catalogue to fly through (status 0)", 1: "flight ended: Esc"}

# Frames handed to the test, and helpers to fetch them.
HOOK = r"""
window.__frames = [];
window.__times = [];
window.__keep = true;
window.__logLength = [];
window.talvexFrameHook = function (frame, n, t) {
  window.__times.push(t);
  const log = talvexPage.pointerLog;
  window.__logLength.push(log ? log.length : -1);
  if (window.__keep) window.__frames.push(frame);
};
window.__b64 = function (u8) {
  let s = '';
  for (let i = 0; i < u8.length; i += 8192) s += String.fromCharCode.apply(null, u8.subarray(i, i + 8192));
  return btoa(s);
};
"""


def small_catalogue(records=40, title=b"#Zkusebni hvezdy"):
    lines = [title + b"\r\n", b"# x y z h\r\n"]
    for n in range(1, records + 1):
        lines.append(b"%d.5 %d -%d.25 %d\r\n" % (n * 3, n % 7 - 3, n % 5, n))
    return b"".join(lines)


# --- the native program -----------------------------------------------------

def native(talvex, catalogue, keys, record=False):
    """Runs the native program in a fresh folder holding catalogue as
    talvex.dat (None: no file). Returns (stdout, status, frames)."""
    work = tempfile.mkdtemp(prefix="talvex-web-native-")
    try:
        if catalogue is not None:
            with open(os.path.join(work, "talvex.dat"), "wb") as f:
                f.write(catalogue)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if record:
            env["TALVEX_RECORD"] = os.path.join(work, "frames")
        p = subprocess.run([talvex], input=keys, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           cwd=work, env=env, timeout=60)
        frames = []
        if record:
            folder = os.path.join(work, "frames")
            for name in sorted(os.listdir(folder)):
                frames.append(read_png(os.path.join(folder, name)))
        return p.stdout, p.returncode, frames
    finally:
        shutil.rmtree(work, ignore_errors=True)


def decode_png(data):
    """A non-interlaced 8-bit PNG as (width, height, colour type, palette,
    pixel bytes without the filters)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, palette = 8, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            assert depth == 8 and interlace == 0, (depth, interlace)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray(stride * h)
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[x] = (line[x] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, colour, palette, bytes(out)


def read_png(path):
    """A recorded frame: (palette bytes, 64000 indices)."""
    w, h, colour, palette, pixels = decode_png(open(path, "rb").read())
    assert (w, h, colour) == (320, 200, 3), (path, w, h, colour)
    return palette, pixels


# --- the page ---------------------------------------------------------------

class Page:
    """The page from folder in a browser of its own; before(browser) runs
    before the page is opened (to emulate a device, say), and query is
    added to the page's address."""

    def __init__(self, args, folder, before=None, query="", server=None):
        self.server = server or B.Server(folder)
        try:
            self.b = B.Browser()
        except Exception:
            self.server.close()
            raise
        self.b.send("Page.addScriptToEvaluateOnNewDocument", source=HOOK)
        if before:
            before(self.b)
        self.b.send("Page.navigate", url=self.server.url + query)

    def close(self):
        self.b.close()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if exc[0] is not None:
            for line in self.b.console_messages()[-20:]:
                print("  page console:", line)
        self.close()

    def ev(self, expression):
        return self.b.evaluate(expression)

    def wait(self, expression, timeout=20, what=None):
        return self.b.wait_for(expression, timeout, what)

    def transcript(self):
        return base64.b64decode(self.ev(
            "typeof talvexPage === 'object' && window.__b64 ? __b64(talvexPage.transcript()) : ''"))

    def status(self):
        return self.ev("typeof talvexPage === 'object' && talvexPage.run ? talvexPage.run.status : null")

    def wait_status(self, timeout=20):
        self.wait("typeof talvexPage === 'object' && talvexPage.run && talvexPage.run.status !== null", timeout, "the program to end")
        return self.status()

    def wait_key_wait(self, text=b"talvex@example.org>"):
        deadline = time.monotonic() + 20
        while text not in self.transcript():
            if time.monotonic() > deadline:
                raise B.Failure("the load report never came: %r" % self.transcript())
            time.sleep(0.02)

    def frames(self):
        return self.ev("__frames.length")

    def frame(self, i):
        return base64.b64decode(self.ev("__b64(__frames[%d])" % i))

    def type_at_once(self, keys):
        """Types the keys while the page keeps input back, so that the
        program finds them all in its queue at once, as with piped input."""
        self.ev("talvexPage.hold(true)")
        for k in keys:
            self.b.key(k)
        self.ev("talvexPage.hold(false)")

    def canvas_box(self):
        return self.ev("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                       " return [r.left, r.top, r.width, r.height]; })()")

    def lock_pointer(self):
        self.wait("!document.getElementById('stage').hidden", what="the flight")
        x, y, w, h = self.canvas_box()
        self.cx, self.cy = x + w / 2, y + h / 2
        self.b.click(self.cx, self.cy)
        self.wait("document.pointerLockElement === document.getElementById('screen')", 10, "pointer lock")

    def move(self, dx, dy):
        """Moves the locked pointer by (dx, dy) CSS pixels, in events of at
        most 20 pixels as a mouse sends them."""
        steps = max(1, (max(abs(dx), abs(dy)) + 19) // 20)
        for i in range(steps):
            nx = self.cx + dx / steps
            ny = self.cy + dy / steps
            self.b.mouse("mouseMoved", nx, ny)
            self.cx, self.cy = nx, ny


def check(condition, message):
    if not condition:
        raise B.Failure(message)


def site_with(args, catalogue):
    """A copy of the site with another bundled catalogue (None: none at
    all), packed as the site's build packs it."""
    folder = tempfile.mkdtemp(prefix="talvex-web-site-")
    for name in os.listdir(args.site):
        path = os.path.join(args.site, name)
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(folder, name))  # docs/ the README links to
        elif name not in ("talvex.dat", "talvex.dat.gz"):
            shutil.copy(path, folder)
    if catalogue is not None:
        with open(os.path.join(folder, "talvex.dat"), "wb") as f:
            f.write(catalogue)
        with open(os.path.join(folder, "talvex.dat.gz"), "wb") as f:
            f.write(catalogue_pack.pack(catalogue))
    return folder


def bundled(args):
    return open(os.path.join(args.site, "talvex.dat"), "rb").read()


# --- the cases ----------------------------------------------------------------

def case_console(args):
    """The console text, byte for byte, and the exit status, as the native
    program's for the same keys; the console is shown again after Esc."""
    expected, status, _ = native(args.native, bundled(args), b"x\x1b")
    with Page(args, args.site) as p:
        p.wait_key_wait()
        shown = p.ev("document.getElementById('console').textContent")
        check(shown.encode() == expected, "console view before the flight: %r" % shown)
        # While it waits, the status line says what a key (or a tap) does,
        # also after the second the PC waits before its hint; the flight
        # says it flies.
        status_line = "document.getElementById('status').textContent"
        time.sleep(1.5)
        check(p.ev(status_line) == "press a key or tap to fly", "status at the key wait: %r" % p.ev(status_line))
        p.b.key("x")
        p.wait("__frames.length >= 1", what="the first frame")
        check(p.ev(status_line) == "flying", "the status at the flight: %r" % p.ev(status_line))
        p.b.key("\x1b")
        check(p.wait_status() == status == 1, "exit status %r, native %r" % (p.status(), status))
        got = p.transcript()
        check(got == expected, "console bytes differ:\n web    %r\n native %r" % (got, expected))
        check(p.ev("!document.getElementById('console').hidden && document.getElementById('stage').hidden"),
              "the console is not shown again after the flight")
        check(p.ev("document.getElementById('status').textContent") == "flight ended: Esc", "status not shown")
        check(p.ev("!document.getElementById('again').hidden"), "no fly-again control")


# Key presses as the page receives them (key, code, key code, text,
# modifiers: 1 Alt, 2 Ctrl, 8 Shift) and the codes the program reads.
KEY_TABLE = [
    ("a", "KeyA", 65, "a", 0, [97]),
    ("I", "KeyI", 73, "I", 8, [73]),
    ("a", "KeyA", 65, None, 2, [1]),
    ("z", "KeyZ", 90, None, 2, [26]),
    ("Enter", "Enter", 13, "\r", 0, [13]),
    ("Backspace", "Backspace", 8, None, 0, [8]),
    # At the key wait Tab walks the page's controls (in flight it is the
    # program's: page_test.py's tab_walk).
    ("Tab", "Tab", 9, None, 0, []),
    ("Tab", "Tab", 9, None, 8, []),
    ("Escape", "Escape", 27, None, 0, [27]),
    ("ArrowUp", "ArrowUp", 38, None, 0, [0, 72]),
    ("ArrowLeft", "ArrowLeft", 37, None, 0, [0, 75]),
    ("ArrowRight", "ArrowRight", 39, None, 0, [0, 77]),
    ("ArrowDown", "ArrowDown", 40, None, 0, [0, 80]),
    ("Home", "Home", 36, None, 0, [0, 71]),
    ("End", "End", 35, None, 0, [0, 79]),
    ("PageUp", "PageUp", 33, None, 0, [0, 73]),
    ("PageDown", "PageDown", 34, None, 0, [0, 81]),
    ("Insert", "Insert", 45, None, 0, [0, 82]),
    ("Delete", "Delete", 46, None, 0, [0, 83]),
    ("F1", "F1", 112, None, 0, [0, 59]),
    ("F10", "F10", 121, None, 0, [0, 68]),
    ("F11", "F11", 122, None, 0, [0, 133]),
    ("F12", "F12", 123, None, 0, [0, 134]),
    (" ", "Space", 32, " ", 0, [32]),
    ("\u00e9", "KeyE", 69, "\u00e9", 0, [233]),
    ("Shift", "ShiftLeft", 16, None, 8, []),
    ("Enter", "Enter", 13, None, 1, []),   # Alt+Enter: full screen, kept by the page
]


def case_keys(args):
    """Keys reach the program's queue with the codes the native build gives
    them (extended keys as 0 and the BIOS scan code)."""
    with Page(args, args.site) as p:
        p.wait_key_wait()
        p.ev("talvexPage.hold(true)")
        wrong = []
        for key, code, vk, text, modifiers, want in KEY_TABLE:
            before = p.ev("talvexPage.pendingKeys().length")
            kind = "keyDown" if text else "rawKeyDown"
            down = dict(type=kind, key=key, code=code, windowsVirtualKeyCode=vk, modifiers=modifiers)
            if text:
                down["text"] = text
            p.b.send("Input.dispatchKeyEvent", **down)
            p.b.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                     windowsVirtualKeyCode=vk, modifiers=modifiers)
            got = p.ev("talvexPage.pendingKeys()")[before:]
            if got != want:
                wrong.append((key, modifiers, got, want))
        check(not wrong, "codes differ (key, modifiers, got, wanted): %s" % wrong)
        # The program reads them in order: the first passes the key wait.
        p.ev("talvexPage.hold(false)")
        p.wait("__frames.length >= 1")


FLIGHT_KEYS = b"x" + b"i" * 12 + b"k" * 3 + b" " + b"k" * 6 + b"iii" + b"\x1b"


def case_keys_flight(args):
    """A flight on keys alone, frame for frame as the native program's
    recorded frames for the same keys; the canvas shows the frames' colours."""
    out, status, frames = native(args.native, bundled(args), FLIGHT_KEYS, record=True)
    check(status == 1 and len(frames) == len(FLIGHT_KEYS) - 1,
          "native: status %d, %d frames" % (status, len(frames)))
    palette = frames[-1][0]  # (a frame's palette ends at the highest index it uses)
    with Page(args, args.site) as p:
        p.wait_key_wait()
        p.type_at_once(FLIGHT_KEYS.decode())
        check(p.wait_status() == 1, "exit status %r" % p.status())
        n = p.frames()
        check(n == len(frames), "web showed %d frames, native %d" % (n, len(frames)))
        differing = [i + 1 for i in range(n) if p.frame(i) != frames[i][1]]
        check(not differing, "frames differ from the native ones: %s" % differing[:10])
        check(any(f[1].count(0) < FRAME for f in frames), "the flight shows no star at all")
        check(p.transcript() == out, "console bytes differ from the native ones")
        # The canvas holds the last frame in the VGA colours.
        rgba = base64.b64decode(p.ev(
            "__b64(new Uint8Array(talvexPage.frameCanvas.getContext('2d').getImageData(0, 0, 320, 200).data.buffer))"))
        last = frames[-1][1]
        wrong = sum(1 for i in range(FRAME) if rgba[4 * i:4 * i + 3] != palette[3 * last[i]:3 * last[i] + 3])
        check(wrong == 0, "%d canvas pixels are not the frame's colours" % wrong)


def downloaded(p, folder, name, timeout=10):
    """The bytes of a file the page hands the browser, once it is whole."""
    path = os.path.join(folder, name)
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(os.path.exists(path), "no %s downloaded: %s" % (name, os.listdir(folder)))
    time.sleep(0.2)
    return open(path, "rb").read()


def case_captures(args):
    """The Screenshot button and PrintScreen hand the PC's own picture to the
    browser: talvex0001.png, 1600 x 1200, 8-bit indexed with the VGA palette
    (to the highest index used), a frame the page showed in blocks of 5 x 6;
    Ctrl+Alt+F5 twice records talvex0001.gif, 640 x 480, whole."""
    out, status, frames = native(args.native, bundled(args), b"x\x1b", record=True)
    palette = frames[0][0]
    downloads = tempfile.mkdtemp(prefix="talvex-web-downloads-")
    try:
        with Page(args, args.site) as p:
            p.b.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
            p.wait_key_wait()
            p.type_at_once("x" + "i" * 15)
            p.wait("__frames.length >= 25")
            clicked = time.monotonic()
            p.ev("document.getElementById('screenshot').click()")
            png = downloaded(p, downloads, "talvex0001.png")
            w, h, colour, plte, pixels = decode_png(png)
            check((w, h, colour) == (1600, 1200, 3), "the screenshot is %d x %d of colour type %d" % (w, h, colour))
            # The VGA colours to the highest index it uses, as the native
            # frame's palette is to its own.
            common = min(len(plte), len(palette))
            check(plte[:common] == palette[:common] and len(plte) == 3 * (max(pixels) + 1),
                  "the screenshot's palette is not the VGA palette to its highest index")
            picture = bytes(pixels[(y * 6 + 3) * 1600 + x * 5 + 2] for y in range(200) for x in range(320))
            blocks = all(pixels[(y * 1600) + x] == picture[(y // 6) * 320 + x // 5]
                         for y in range(0, 1200, 7) for x in range(0, 1600, 3))
            check(blocks, "the screenshot's pixels are not blocks of 5 x 6")
            shown = [p.frame(i) for i in range(p.frames())]
            check(picture in shown, "the screenshot is none of the frames the page showed")
            check(picture.count(0) < FRAME, "the screenshot shows no star")
            # The PC's notice says so over the bottom of the picture, and
            # goes after a few seconds; the frames stay the program's.
            notice = "document.getElementById('stage-notice')"
            p.wait("%s && !%s.hidden" % (notice, notice), what="the notice over the stage")
            check(p.ev(notice + ".textContent") == "saved talvex0001.png",
                  "the notice says %r" % p.ev(notice + ".textContent"))
            inside = p.ev("(() => { const n = %s.getBoundingClientRect(), c = document.getElementById('screen')"
                          ".getBoundingClientRect(); return n.left >= c.left && n.right <= c.right && "
                          "n.top >= c.top + c.height / 2 && n.bottom <= c.bottom; })()" % notice)
            check(inside, "the notice is not over the bottom of the picture")
            p.wait(notice + ".hidden", timeout=10, what="the notice to go")
            # (Four seconds after the PC took the key in, which is after the
            # click; a loaded machine may be slow to look.)
            gone_after = time.monotonic() - clicked
            check(3.9 < gone_after < 15, "the notice went %.1f s after the click" % gone_after)
            # Ctrl+Alt+F5 starts a recording and ends it: a GIF of the frames
            # between. The PC takes each press in at the end of a frame's wait,
            # a frame or so after the page saw it: 12 frames shown after each
            # press leave at least 10 in the recording.
            for _ in range(2):
                n = p.frames()
                p.b.send("Input.dispatchKeyEvent", type="rawKeyDown", key="F5", code="F5",
                         windowsVirtualKeyCode=116, modifiers=3)
                p.b.send("Input.dispatchKeyEvent", type="keyUp", key="F5", code="F5",
                         windowsVirtualKeyCode=116, modifiers=3)
                p.wait("__frames.length >= %d" % (n + 12))
            gif = downloaded(p, downloads, "talvex0001.gif")
            check(gif[:6] == b"GIF89a" and gif[-1:] == b";", "the recording is no whole GIF")
            check(struct.unpack("<HH", gif[6:10]) == (640, 480), "the recording is not 640 x 480")
            check(gif.count(b"\x21\xf9\x04") >= 10, "the recording holds fewer than 10 frames")
            p.b.key("\x1b")
            check(p.wait_status() == 1, "exit status %r" % p.status())
    finally:
        shutil.rmtree(downloads, ignore_errors=True)


MOTIONS = [(100, 0), (-37, 0), (0, 60), (25, -45), (-300, 20)]


def case_motion(args):
    """Pointer-locked motion turns and tilts the view by 0.001 rad a count:
    after each motion the page's frame is the program's own view after the
    same mouse readings (worked out natively by web_view_reference)."""
    cat = os.path.join(args.site, "talvex.dat")
    with Page(args, args.site) as p:
        p.wait_key_wait()
        p.b.key("x")
        p.lock_pointer()
        # The click that took the pointer is no button press: speed stays 0.
        p.wait("__frames.length >= 3")
        still = p.frame(p.frames() - 1)
        check(still == subprocess.run([args.reference, cat], stdout=subprocess.PIPE, check=True).stdout,
              "the view moved before any motion (the locking click counted as a press?)")
        done = []
        for dx, dy in MOTIONS:
            p.ev("talvexPage.hold(true)")
            p.move(dx, dy)
            # Chromium hands motion to the page with its next animation
            # frame: wait until all of it has arrived.
            p.wait("(m => m[0] === %d && m[1] === %d)(talvexPage.pendingMotion())" % (dx, dy), 5,
                   "the motion %d,%d to arrive" % (dx, dy))
            n = p.frames()
            p.ev("talvexPage.hold(false)")
            # Motion taken in at frame k's wait is read in frame k+1 and
            # shown in frame k+2; one more frame covers the hold's release
            # landing just after a wait.
            p.wait("__frames.length >= %d" % (n + 4))
            done.append("%d,%d" % (dx, dy))
            want = subprocess.run([args.reference, cat] + done, stdout=subprocess.PIPE, check=True).stdout
            got = p.frame(p.frames() - 1)
            differing = sum(1 for a, b in zip(got, want) if a != b)
            check(got != still, "motion %d,%d did not move the view" % (dx, dy))
            check(differing == 0, "after motions %s the view differs in %d pixels" % (done, differing))
            still = got
        p.b.key("\x1b")
        check(p.wait_status() == 1, "exit status %r" % p.status())


def case_buttons(args):
    """The buttons under pointer lock change the speed as in the window (left
    faster, right slower, 0.1 a frame held), together with motion: every
    frame of a flight steered so equals the program's own view after the
    same mouse readings, as the page handed them to the program."""
    cat = os.path.join(args.site, "talvex.dat")
    with Page(args, args.site) as p:
        p.wait_key_wait()
        p.ev("talvexPage.logPointer(true)")
        p.b.key("x")
        p.lock_pointer()
        x, y = p.cx, p.cy
        steps = [("left", 8, 0), ("none", 4, 20), ("right", 5, -30), ("none", 3, 0), ("left", 3, 15)]
        for button, frames_held, motion in steps:
            n = p.frames()
            bit = {"left": 1, "right": 2, "none": 0}[button]
            if bit:
                p.b.mouse("mousePressed", p.cx, p.cy, button, bit, 1)
            if motion:
                p.move(motion, motion // 2)
            p.wait("__frames.length >= %d" % (n + frames_held))
            if bit:
                p.b.mouse("mouseReleased", p.cx, p.cy, button, 0, 1)
        p.wait("__frames.length >= %d" % (p.frames() + 3))
        p.b.key("\x1b")
        check(p.wait_status() == 1, "exit status %r" % p.status())
        log = p.ev("talvexPage.pointerLog")
        lengths = p.ev("__logLength")
        check(any(r[2] & 1 for r in log) and any(r[2] & 2 for r in log),
              "the readings never showed the left and the right button")
        want_x = sum(m for _, _, m in steps)
        want_y = sum(m // 2 for _, _, m in steps)
        check(sum(r[0] for r in log) == want_x and sum(r[1] for r in log) == want_y,
              "the readings' motion adds up to %d,%d" % (sum(r[0] for r in log), sum(r[1] for r in log)))
        # Frame n is drawn after the readings of frames 1 .. n-1: the first
        # finds the driver just reset, frame k's the page's reading k-1.
        first = next(i for i, n in enumerate(lengths) if n >= 0)
        checked = 0
        for i in range(max(first, 2), len(lengths), 4):
            n = i + 1
            readings = ["0,0,0"] + ["%d,%d,%d" % tuple(r[:3]) for r in log[:n - 2]]
            want = subprocess.run([args.reference, cat] + readings, stdout=subprocess.PIPE, check=True).stdout
            got = p.frame(i)
            differing = sum(1 for a, b in zip(got, want) if a != b)
            check(differing == 0, "frame %d differs from the program's view in %d pixels" % (n, differing))
            checked += 1
        check(checked >= 8, "only %d frames checked" % checked)
        print("buttons: %d frames checked, %d readings" % (checked, len(log)))


# The arrow keys: the Windows virtual key, the way each turns (along x or
# y, and the sign of its motion), and the way the stars then move on the
# screen: Right turns right (the stars go left), Up tilts the view up, as
# the mouse moved toward the user does (the stars go down).
ARROW_KEYS = {
    "ArrowRight": (39, 0, +1, -1),
    "ArrowLeft": (37, 0, -1, +1),
    "ArrowUp": (38, 1, +1, +1),
    "ArrowDown": (40, 1, -1, -1),
}
KEY_TIMES = r"""
window.__keyTimes = [];
for (const type of ['keydown', 'keyup'])
  document.addEventListener(type, (e) => __keyTimes.push([e.type, e.key, performance.now()]), true);
"""


def view_of(args, cat, dx, dy):
    return subprocess.run([args.reference, cat, "%d,%d" % (dx, dy)], stdout=subprocess.PIPE, check=True).stdout


def find_view(args, cat, frame, way, lowest, highest, so_far):
    """Of the counts lowest to highest along the key's way, the one whose
    view after the motion so far is the frame, and how many pixels that
    view differs in. (The view depends on the sums of the motion alone; many
    small turns and one of the same sum may still differ in a star right on
    a pixel's edge, in single precision: up to 2 pixels count as the same
    view.)"""
    _, axis, sign, _ = way
    best = (None, None)
    counts = list(range(max(0, lowest), highest + 1))
    for start in range(0, len(counts), 32):  # the views of 32 counts a run of the reference
        motions = []
        for n in counts[start:start + 32]:
            motion = list(so_far)
            motion[axis] += sign * n
            motions.append("%d,%d" % tuple(motion))
        views = subprocess.run([args.reference, cat, "--each"] + motions, stdout=subprocess.PIPE,
                               check=True).stdout
        for k, n in enumerate(counts[start:start + 32]):
            want = views[k * FRAME:(k + 1) * FRAME]
            differing = sum(1 for a, b in zip(frame, want) if a != b)
            if best[1] is None or differing < best[1]:
                best = (sign * n, differing)
            if differing == 0:
                return best
    return best


def moved(earlier, later, axis):
    """How far the stars moved from one frame to another, across (axis 0)
    or down (1): the shift that carries most lit pixels onto lit pixels,
    give or take one."""
    lit_a = [(i % 320, i // 320) for i, c in enumerate(earlier) if c]
    lit_b = {(i % 320, i // 320) for i, c in enumerate(later) if c}
    near = [(nx, ny) for ny in (-1, 0, 1) for nx in (-1, 0, 1)]

    def carried(shift):
        dx, dy = (shift, 0) if axis == 0 else (0, shift)
        return sum(1 for x, y in lit_a if any((x + dx + nx, y + dy + ny) in lit_b for nx, ny in near))
    return max(range(-40, 41), key=carried)


def hold_arrow(args, p, cat, key, seconds, so_far):
    """Holds the arrow key and checks what it did: two frames shown while
    it was surely held are the program's views of motion as far apart as
    a radian a second makes it in the time between them (the page's own
    clock), and the view once it is up is the program's view of the counts
    it may have given in all (seen held from the first reading after the
    key went down to the first after it came up; the page reads once a
    frame), and stands still. Returns the counts it gave, with sign."""
    way = ARROW_KEYS[key]
    vk = way[0]
    p.b.send("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=key, windowsVirtualKeyCode=vk,
             nativeVirtualKeyCode=vk)
    time.sleep(seconds)
    p.b.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=key, windowsVirtualKeyCode=vk,
             nativeVirtualKeyCode=vk)
    p.wait("__frames.length >= %d" % (p.frames() + 6))
    (_, _, down_at), (_, _, up_at) = p.ev("__keyTimes.filter(t => t[1] === %r).slice(-2)" % key)
    times = p.ev("__times")
    # Frames shown while surely held: the key is read at the next look for
    # input and drawn in the frame after it.
    held = [i for i, t in enumerate(times) if down_at + 80 < t < up_at]
    check(len(held) >= 10, "%s: only %d frames while held" % (key, len(held)))
    a, b = held[0], held[-1]
    shift = moved(p.frame(a), p.frame(a + 3), way[1])
    check(shift * way[3] > 15, "%s: the stars moved %d pixels %s in 3 frames" % (
        key, shift, "across" if way[1] == 0 else "down"))
    no_view = "%s: frame %d is no view of the program's (best %s counts, %s pixels differ)"
    found_a, differing = find_view(args, cat, p.frame(a), way, 0, int(up_at - down_at) + 40, so_far)
    check(differing is not None and differing <= 2, no_view % (key, a + 1, found_a, differing))
    expected = abs(found_a) + int(times[b] - times[a])
    found_b, differing = find_view(args, cat, p.frame(b), way, expected - 40, expected + 40, so_far)
    check(differing is not None and differing <= 2, no_view % (key, b + 1, found_b, differing))
    rate = abs(found_b - found_a) * 1000 / (times[b] - times[a])
    check(abs(rate - 1000) <= 40, "%s: %.0f counts a second while held" % (key, rate))

    still = p.frame(p.frames() - 1)
    p.wait("__frames.length >= %d" % (p.frames() + 3))
    check(p.frame(p.frames() - 1) == still, "%s: the view moves on after the key is up" % key)
    gaps = [t1 - t0 for t0, t1 in zip(times, times[1:]) if t1 > down_at and t0 < up_at + 200]
    # The page reads its input a timer's wake-up after each frame: the gaps
    # between readings are the frames' give or take that timer's lateness.
    # The counts run from the first reading that sees the key down to the
    # last that sees it held: up to a gap is lost at each end.
    gap = max(gaps) + 10
    uncounted = sum(max(0, g - 100) for g in gaps)
    lowest = int(up_at - down_at - 2 * gap - uncounted) - 2
    highest = int(up_at - down_at + gap) + 2
    found, differing = find_view(args, cat, still, way, lowest, highest, so_far)
    check(differing is not None and differing <= 2,
          "%s: no motion of %d to %d counts gives the view once it is up (best %s, %s pixels differ)"
          % (key, lowest, highest, found, differing))
    print("arrows: %s held %.2f s: %d counts, %.0f a second" % (key, (up_at - down_at) / 1000, found, rate))
    return found


def case_arrows(args):
    """Arrow keys held turn and tilt the view as mouse motion would, at a
    radian a second (1000 counts): Right turns right, Up tilts the view up
    (as the mouse moved toward the user does); every frame checked is the
    program's own view of the motion (web_view_reference)."""
    cat = os.path.join(args.site, "talvex.dat")
    with Page(args, args.site, before=lambda b: b.send("Page.addScriptToEvaluateOnNewDocument", source=KEY_TIMES)) as p:
        p.wait_key_wait()
        p.b.key("x")
        p.wait("__frames.length >= 3")
        check(p.frame(p.frames() - 1) == view_of(args, cat, 0, 0), "the view moved before any key")
        right = hold_arrow(args, p, cat, "ArrowRight", 0.6, (0, 0))
        up = hold_arrow(args, p, cat, "ArrowUp", 0.5, (right, 0))
        left = hold_arrow(args, p, cat, "ArrowLeft", 0.5, (right, up))
        hold_arrow(args, p, cat, "ArrowDown", 0.5, (right + left, up))
        check(p.status() is None, "the flight ended (status %r)" % p.status())
        p.b.key("\x1b")
        check(p.wait_status() == 1, "exit status %r" % p.status())


def case_escape(args):
    """Esc ends the flight at the first press with status 1 shown, whether the
    page sees the key or only the browser's release of the pointer lock."""
    for how in ("key while locked", "lock released", "key unlocked"):
        with Page(args, args.site) as p:
            p.wait_key_wait()
            p.b.key("x")
            if how != "key unlocked":
                p.lock_pointer()
            p.wait("__frames.length >= 2")
            if how == "lock released":
                p.ev("document.exitPointerLock()")   # as the browser does on Esc
            else:
                p.b.key("\x1b")
            check(p.wait_status(5) == 1, "%s: exit status %r" % (how, p.status()))
            check(p.ev("document.getElementById('status').textContent") == "flight ended: Esc",
                  "%s: status not shown" % how)
            n = p.frames()
            time.sleep(0.2)
            check(p.frames() == n, "%s: frames went on after the end" % how)
            check(p.ev("document.pointerLockElement") is None, "%s: pointer still locked" % how)
            check(p.ev("!document.getElementById('console').hidden"), "%s: console not shown" % how)
        print("escape: %s: ok" % how)
    # A lock lost with the focus (another tab in front) is no Esc: the
    # flight goes on, and a click takes the pointer again.
    with Page(args, args.site) as p:
        p.wait_key_wait()
        p.b.key("x")
        p.lock_pointer()
        other = p.b.send("Target.createTarget", url="about:blank")["targetId"]
        p.wait("document.pointerLockElement === null && !document.hasFocus()", 10, "the focus to go")
        time.sleep(0.2)
        check(p.status() is None, "focus lost: the flight ended (status %r)" % p.status())
        check(27 not in p.ev("talvexPage.pendingKeys()"), "focus lost: an Esc was queued")
        p.b.send("Target.closeTarget", targetId=other)
        p.b.send("Page.bringToFront")
        p.wait("document.hasFocus()", 10, "the focus to come back")
        n = p.frames()
        p.wait("__frames.length >= %d" % (n + 3), 10, "the flight to go on")
        check(p.status() is None, "focus back: the flight ended")
        p.lock_pointer()
        p.b.key("\x1b")
        check(p.wait_status(5) == 1, "focus back: exit status %r" % p.status())
    print("escape: focus lost and back: ok")


BAD = [
    ("missing", None),
    ("empty", b""),
    ("only text", b"hvezdy nejsou\r\nani tady\r\n"),
    ("header only", b"#Jen nadpis\r\n#a komentar\r\n"),
    ("text among records", small_catalogue(20) + b"tady neni cislo\r\n" + small_catalogue(30)[30:]),
]


def case_catalogue_errors(args):
    """A missing or bad catalogue: the same console bytes and exit status as
    the native program, shown on the page, and a way to fly again."""
    for name, cat in BAD:
        expected, status, _ = native(args.native, cat, b"x\x1b")
        folder = site_with(args, cat)
        try:
            with Page(args, folder) as p:
                if status == 1:
                    p.wait_key_wait()
                    p.b.key("x")
                    p.wait("__frames.length >= 1")
                    p.b.key("\x1b")
                got_status = p.wait_status()
                got = p.transcript()
                check(got == expected, "%s: console bytes differ:\n web    %r\n native %r" % (name, got, expected))
                check(got_status == status, "%s: exit status %r, native %r" % (name, got_status, status))
                check(p.ev("document.getElementById('status').textContent") == ENDED[status],
                      "%s: status not shown" % name)
                check(p.ev("!document.getElementById('again').hidden"), "%s: no fly-again control" % name)
                if cat is None:
                    check(OPEN_ERROR in got, "missing: no open error")
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print("catalogue: %s: status %d, %d bytes as native" % (name, status, len(expected)))


# Files that are surely no catalogue, and what the page says of them.
NOT_CATALOGUES = [
    ("picture.dat", b"#x\r\n\x00\x01\x02\x00" * 100, "is not text (it holds NUL bytes)"),
    ("page.html", b"<html><body>Not here</body></html>", "is a web page (text/html), not a catalogue"),
]


def case_dropped(args):
    """A file dropped on the page, or chosen, runs the program again on it."""
    mine = small_catalogue(400, b"#Moje hvezdy")
    expected, status, frames = native(args.native, mine, b"x\x1b", record=True)
    folder = tempfile.mkdtemp(prefix="talvex-web-drop-")
    path = os.path.join(folder, "moje.dat")
    with open(path, "wb") as f:
        f.write(mine)
    try:
        with Page(args, args.site) as p:
            for how in ("dropped", "chosen"):
                p.wait_key_wait()
                before = p.ev("__frames.length")
                if how == "dropped":
                    x, y = 200, 100
                    data = {"items": [], "files": [path], "dragOperationsMask": 1}
                    for kind in ("dragEnter", "dragOver", "drop"):
                        p.b.send("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)
                else:
                    doc = p.b.send("DOM.getDocument")
                    node = p.b.send("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector="#choose")
                    p.b.send("DOM.setFileInputFiles", files=[path], nodeId=node["nodeId"])
                p.wait("talvexPage.run.name === 'moje.dat'", what="a run on the %s file" % how)
                p.wait_key_wait(b"Moje hvezdy")
                p.wait_key_wait()
                p.b.key("x")
                p.wait("__frames.length >= %d" % (before + 1))
                p.b.key("\x1b")
                check(p.wait_status() == status == 1, "%s: exit status %r" % (how, p.status()))
                got = p.transcript()
                check(got == expected, "%s: console bytes differ:\n web    %r\n native %r" % (how, got, expected))
                check(p.frame(before) == frames[0][1], "%s: the first frame differs from the native one" % how)
                # Fly again: the same file once more.
                p.ev("document.getElementById('again').click()")
                p.wait("talvexPage.run.status === null && talvexPage.run.name === 'moje.dat'")
                p.wait_key_wait(b"Moje hvezdy")
                print("catalogue %s: ok" % how)
            # A file that is surely no catalogue is told in the words a share
            # link's gets, and the program then finds no talvex.dat.
            for name, data, words in NOT_CATALOGUES:
                other = os.path.join(folder, name)
                with open(other, "wb") as f:
                    f.write(data)
                doc = p.b.send("DOM.getDocument")
                node = p.b.send("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector="#choose")
                p.b.send("DOM.setFileInputFiles", files=[other], nodeId=node["nodeId"])
                p.wait("talvexPage.run.name === %r" % name, what="a run on " + name)
                check(p.wait_status() == 0, "%s: exit status %r" % (name, p.status()))
                notice = p.ev("document.getElementById('notice').textContent")
                check(notice == "The catalogue %s %s." % (name, words), "%s: the notice says %r" % (name, notice))
                check(OPEN_ERROR in p.transcript(), "%s: the program did not report its open error" % name)
                print("catalogue chosen, %s: %s" % (name, words))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_linger(args):
    """(Run by ways_out.) Opens the page, says so, and waits to be ended."""
    with Page(args, args.site) as p:
        p.wait_key_wait()
        print("READY %s" % p.server.url, flush=True)
        if os.environ.get("TALVEX_WEB_LINGER") == "fail":
            raise B.Failure("failing on purpose")
        time.sleep(120)


def leftovers(base):
    """Processes whose environment or command line names the folder base."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if base.encode() in environ or base.encode() in cmdline:
            found.append((pid, cmdline.replace(b"\0", b" ")[:120]))
    return found


def case_ways_out(args):
    """No browser and no server outlives a test, however it ends: normally,
    by a failure, by SIGTERM, SIGINT, SIGHUP, or killed outright."""
    import signal
    import socket
    for way in ("fail", "SIGTERM", "SIGINT", "SIGHUP", "SIGKILL"):
        base = tempfile.mkdtemp(prefix="talvex-web-waysout-")
        try:
            env = dict(os.environ, TMPDIR=base, TALVEX_WEB_LINGER=way)
            child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--site", args.site,
                                      "--native", args.native, "--reference", args.reference, "linger"],
                                     stdout=subprocess.PIPE, env=env, start_new_session=True)
            line = child.stdout.readline().decode()
            check(line.startswith("READY "), "%s: the page did not open: %r" % (way, line))
            url = line.split()[1]
            check(leftovers(base), "%s: no browser found before the end (the check cannot see it)" % way)
            if way != "fail":
                os.kill(child.pid, getattr(signal, way))
            try:
                child.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)  # its session: the test and anything it started
                child.communicate()
                raise B.Failure("%s: the test did not end within 30 s" % way)
            deadline = time.monotonic() + 5
            while leftovers(base) and time.monotonic() < deadline:
                time.sleep(0.1)
            left = leftovers(base)
            check(not left, "%s: processes left behind: %s" % (way, left))
            port = int(url.rsplit(":", 1)[1].strip("/"))
            with socket.socket() as sock:
                check(sock.connect_ex(("127.0.0.1", port)) != 0, "%s: the server still answers" % way)
            print("ways out: %s: nothing left" % way)
        finally:
            shutil.rmtree(base, ignore_errors=True)


CASES = {
    "console": case_console,
    "keys": case_keys,
    "keys_flight": case_keys_flight,
    "captures": case_captures,
    "motion": case_motion,
    "buttons": case_buttons,
    "arrows": case_arrows,
    "escape": case_escape,
    "catalogue_errors": case_catalogue_errors,
    "dropped": case_dropped,
    "ways_out": case_ways_out,
    "linger": case_linger,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--reference", required=True)
    ap.add_argument("cases", nargs="*", default=[c for c in CASES if c != "linger"])
    args = ap.parse_args()
    args.site, args.native, args.reference = map(os.path.abspath, (args.site, args.native, args.reference))
    if not os.path.exists(os.path.join(args.site, "index.html")):
        raise SystemExit("web_test: no site at %s (scripts/build-web.sh builds it)" % args.site)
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
