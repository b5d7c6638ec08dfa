#!/usr/bin/python3
"""Bytes and CPU a frame of the flight in a terminal, drawn as a sixel
picture, as a kitty graphics picture and in Braille, side by side.

    scripts/measure terminal [BUILD_DIR] [FRAMES]   (defaults: build 600)

The program flies through the bundled catalogue on a pseudo-terminal of 160 x
50 cells of 8 x 16 pixels, a pane of 1280 x 800 pixels, which answers the
program's questions as a terminal that has both picture protocols and
SGR-Pixels mouse reports would (the protocol is chosen with
TALVEX_TERMINAL_GRAPHICS). Two flights each: straight ahead at speed 2 (the
stars stream past), and the same while the mouse turns the view 3 pixels
(3 mickeys) a frame, as scripts/measure frame-window turns it in a window.

Bytes a frame: every frame the program sends is marked by synchronized
output (ESC [ ? 2026 h); the frames after the first 60 (past the speed-up)
are counted. CPU a frame: the process's CPU time (user + system) of a flight
of FRAMES frames less that of a flight of 100, over the difference of their
frames, so the start-up drops out. The terminal's own work is not counted.
"""

import fcntl
import os
import resource
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = 160, 50, 8, 16
SHORT = 100
SKIP = 60  # frames before the counted ones: the whole first picture, the speed-up

# The questions the program asks, and a picture terminal's answers.
ANSWERS = [
    (b"\x1b_Gi=31261,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", b"\x1b_Gi=31261;OK\x1b\\"),
    (b"\x1b[?1016$p", b"\x1b[?1016;2$y"),
    (b"\x1b[14t", b"\x1b[4;%d;%dt" % (ROWS * CELL_HEIGHT, COLUMNS * CELL_WIDTH)),
    (b"\x1b[16t", b"\x1b[6;%d;%dt" % (CELL_HEIGHT, CELL_WIDTH)),
    (b"\x1b[?1;3;256S", b"\x1b[?1;0;256S"),
    (b"\x1b[c", b"\x1b[?62;4c"),
]


class Terminal:
    """A pseudo-terminal that answers the program and keeps what it sent."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", ROWS, COLUMNS, COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT))
        self.output = bytearray()
        self.answered = 0  # how far the questions were looked for
        self.lock = threading.Lock()
        self.done = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.done:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data
                self._answer()

    def _answer(self):
        # The questions come once, at the start of the flight: answered in
        # the order asked.
        if self.answered > 1 << 16:
            return
        while True:
            found = None
            for question, reply in ANSWERS:
                at = self.output.find(question, self.answered)
                if at >= 0 and (found is None or at < found[0]):
                    found = (at, question, reply)
            if found is None:
                return
            at, question, reply = found
            self.answered = at + len(question)
            os.write(self.master, reply)

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        self.done = True
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


def fly(talvex, scratch, graphics, frames, turning):
    """One flight of at least frames frames; (frame sizes, frames shown, CPU seconds)."""
    times = os.path.join(scratch, "times-%s-%d" % (graphics, frames))
    env = dict(os.environ, TALVEX_DISPLAY="terminal", TALVEX_TERMINAL_GRAPHICS=graphics,
               TALVEX_FRAME_TIMES=times, TERM="xterm-256color", LC_ALL="C.UTF-8")
    for name in ("TALVEX_RECORD", "TMUX", "COLORTERM", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    t = Terminal()

    def take_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([talvex], cwd=scratch, env=env, stdin=t.slave, stdout=t.slave,
                               stderr=subprocess.DEVNULL, preexec_fn=take_terminal)

    def shown():
        try:
            with open(times) as f:
                return sum(1 for _ in f)
        except OSError:
            return 0

    time.sleep(0.5)
    t.type(b"x")
    while shown() < 2:
        time.sleep(0.01)
    for _ in range(20):  # up to speed 2, one key a frame
        t.type(b"i")
        time.sleep(0.02)
    x, step = 300, 3
    while shown() < frames:
        if turning:
            # The pointer in pixels, 3 to the right every frame, to and fro
            # inside the picture (away from its edges).
            t.type(b"\x1b[<35;%d;400M" % x)
            x += step
            if x >= 1000 or x <= 300:
                step = -step
        time.sleep(0.02)
    t.type(b"\x1b")
    _, status, usage = os.wait4(process.pid, 0)
    time.sleep(0.1)
    t.close()
    frames_shown = shown()
    cpu = usage.ru_utime + usage.ru_stime
    pieces = bytes(t.output).split(b"\x1b[?2026h")
    sizes = [len(p) + 8 for p in pieces[1:]]
    return sizes, frames_shown, cpu


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    talvex = os.path.abspath(os.path.join(build, "talvex"))
    if not os.access(talvex, os.X_OK):
        sys.exit("no %s: build first (scripts/build.sh)" % talvex)
    if frames < SHORT + 100:
        sys.exit("fly at least %d frames" % (SHORT + 100))
    scratch = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(root, "data", "talvex.dat"), scratch)
        print("The bundled catalogue in a pane of %d x %d cells of %d x %d pixels (%d x %d pixels), "
              "%d frames a flight." % (COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT, COLUMNS * CELL_WIDTH,
                                       ROWS * CELL_HEIGHT, frames))
        print()
        print("| flight | drawn as | bytes a frame (mean) | bytes a frame (most) | kB/s at 50 frames/s | CPU a frame |")
        print("|---|---|---:|---:|---:|---:|")
        for turning in (False, True):
            for graphics in ("sixel", "kitty", "braille"):
                sizes, shown_long, cpu_long = fly(talvex, scratch, graphics, frames, turning)
                _, shown_short, cpu_short = fly(talvex, scratch, graphics, SHORT, turning)
                counted = sizes[SKIP:-2]  # (the last ones may be cut by the way out)
                mean = sum(counted) / len(counted)
                cpu = (cpu_long - cpu_short) / (shown_long - shown_short)
                print("| %s | %s | %.0f | %d | %.0f | %.3f ms |" % (
                    "turning" if turning else "straight", graphics, mean, max(counted), mean * 50 / 1000,
                    cpu * 1000))
                sys.stdout.flush()
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
