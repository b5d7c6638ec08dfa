#!/usr/bin/python3
"""Bytes and CPU a frame of the flight in a terminal, drawn as a sixel
picture, as a kitty graphics picture and in Braille, beside the same flight
offscreen, all flown at the same time.

    scripts/measure terminal [BUILD_DIR] [FRAMES] [ROUNDS]   (defaults: build 600 3)

Each terminal flight has a pseudo-terminal of its own, of 160 x 50 cells of
8 x 16 pixels (a pane of 1280 x 800 pixels), which answers the program's
questions as a terminal that has both picture protocols and SGR-Pixels mouse
reports would (the drawing is chosen with TALVEX_TERMINAL_GRAPHICS). Every
way is flown straight ahead at speed 2 (the stars stream past), and turning:
the same while the pointer moves 3 pixels (3 mickeys) every 20 ms, to and fro
inside the picture, so every star moves every frame. Beside them, in the same
round:

  offscreen         build/talvex with SDL_VIDEODRIVER=offscreen, straight:
                    the anchor. It cannot turn: it has no mouse;
  floor             build/talvex_frame_floor, the program's own main on a
                    PC that only sleeps between frames, straight and with
                    the mouse moving 3 mickeys a frame (--sweep 3): what the
                    program's own work costs, turning or not.

All the flights of a round fly at the same time, so that they share whatever
else the machine is doing; ROUNDS rounds, and the medians of the rounds.
CPU a frame: each process's CPU time (all its threads, the kernel's work
for them included), sampled in flight from the scheduler's statistics
between its frame 60 and frame 60 + FRAMES (scripts/lib/flight_cpu.py),
over the frames between. The terminal's own work is not counted. Bytes a
frame: every frame the program sends is marked by synchronized output
(ESC [ ? 2026 h); those after the first 60 (past the first whole picture and
the speed-up) are counted.

With BEFORE=BUILD_DIR the talvex of that build (of the branch before, say)
flies every terminal flight and offscreen beside this one, in the same
rounds. The last line tells whether kitty turning meets its goal: at most
1.7 times the CPU a frame of offscreen.
"""

import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flight_cpu  # noqa: E402

COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = 160, 50, 8, 16
WARM = 60  # frames before the counted ones: the whole first picture, the speed-up
GRAPHICS = ("sixel", "kitty", "braille")
KITTY_GOAL = 1.7  # kitty turning, at most this many times offscreen
BEFORE = " (before)"
TURN_MICKEYS = 3

# Past the key wait, and up to speed 2.
START_KEYS = b"x" + b"i" * 20

# The questions the program asks, and a picture terminal's answers.
ANSWERS = [
    (b"\x1b_Gi=31261,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", b"\x1b_Gi=31261;OK\x1b\\"),
    (b"\x1b[?1016$p", b"\x1b[?1016;2$y"),
    (b"\x1b[14t", b"\x1b[4;%d;%dt" % (ROWS * CELL_HEIGHT, COLUMNS * CELL_WIDTH)),
    (b"\x1b[16t", b"\x1b[6;%d;%dt" % (CELL_HEIGHT, CELL_WIDTH)),
    (b"\x1b[?1;3;256S", b"\x1b[?1;0;256S"),
    (b"\x1b[c", b"\x1b[?62;4c"),
]
FRAME_MARK = b"\x1b[?2026h"


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_RECORD", "TALVEX_DISPLAY", "TALVEX_CONSOLE",
                        "TALVEX_FRAME_TIMES", "TALVEX_TERMINAL_GRAPHICS", "SDL_VIDEODRIVER", "COLORTERM",
                        "TMUX")}
    env.update(extra)
    return env


class Terminal:
    """A pseudo-terminal that answers the program's questions and keeps what
    it was sent."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", ROWS, COLUMNS, COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT))
        self.output = bytearray()
        self.answered = 0  # how far the questions were looked for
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
                at = self.output.find(question, self.answered, 1 << 17)
                if at >= 0 and (found is None or at < found[0]):
                    found = (at, question, reply)
            if found is None:
                return
            at, question, reply = found
            self.answered = at + len(question)
            os.write(self.master, reply)

    def type(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def frame_sizes(self):
        """The bytes of each frame sent (from one frame mark to the next)."""
        return [len(p) + len(FRAME_MARK) for p in bytes(self.output).split(FRAME_MARK)[1:]]

    def close(self):
        self.done = True
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


class Flight:
    """One flight under way: its process, its frame times, how it is started,
    steered and ended."""

    def __init__(self, name, directory, catalogue):
        self.name = name
        self.directory = directory
        os.makedirs(directory)
        shutil.copy(catalogue, directory)
        self.times = os.path.join(directory, "times")
        self.process = None
        self.sample = None
        self.failure = None

    def shown(self):
        return flight_cpu.frames_shown(self.times)

    def run(self, frames):
        """Starts it flying, samples it, then ends it (in a thread of its own)."""
        try:
            self.start()
            self.sample = flight_cpu.sample(self.process.pid, self.times, WARM, WARM + frames)
        except Exception as e:  # told after the round
            self.failure = "%s: %s" % (self.name, e)
        finally:
            self.end()

    def wait_end(self):
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class PipedFlight(Flight):
    """Keys piped to standard input: offscreen, the floor."""

    def __init__(self, name, directory, catalogue, argv, env):
        super().__init__(name, directory, catalogue)
        self.argv = argv
        self.env = dict(env, TALVEX_FRAME_TIMES=self.times)

    def start(self):
        self.process = subprocess.Popen(self.argv, cwd=self.directory, env=self.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.process.stdin.write(START_KEYS)
        self.process.stdin.flush()

    def end(self):
        if self.process is None:
            return
        try:
            self.process.stdin.write(b"\033")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.wait_end()


class TerminalFlight(Flight):
    """The program in a pseudo-terminal of its own, the mouse still or
    turning the view."""

    def __init__(self, name, directory, catalogue, talvex, graphics, turning):
        super().__init__(name, directory, catalogue)
        self.talvex = talvex
        self.graphics = graphics
        self.turning = turning
        self.terminal = None
        self.steering = None
        self.stop = threading.Event()

    def start(self):
        env = clean_env(TALVEX_DISPLAY="terminal", TALVEX_TERMINAL_GRAPHICS=self.graphics,
                        TALVEX_FRAME_TIMES=self.times, TERM="xterm-256color", LC_ALL="C.UTF-8")
        self.terminal = t = Terminal()

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([self.talvex], cwd=self.directory, env=env, stdin=t.slave,
                                        stdout=t.slave, stderr=subprocess.DEVNULL, preexec_fn=take_terminal)
        self.steering = threading.Thread(target=self._steer, daemon=True)
        self.steering.start()

    def _steer(self):
        """Past the key wait, up to speed 2 a key a frame, then, turning,
        the pointer 3 pixels to the right every 20 ms, to and fro inside the
        picture (away from its edges)."""
        t, pid = self.terminal, self.process.pid
        time.sleep(0.5)
        t.type(START_KEYS[:1])
        while self.shown() < 2 and not self.stop.is_set() and flight_cpu.alive(pid):
            time.sleep(0.01)
        for key in START_KEYS[1:]:
            t.type(bytes([key]))
            time.sleep(0.02)
        x, step = 300, TURN_MICKEYS
        while self.turning and not self.stop.wait(0.02):
            t.type(b"\x1b[<35;%d;400M" % x)
            x += step
            if x >= 1000 or x <= 300:
                step = -step

    def end(self):
        self.stop.set()
        if self.steering:
            self.steering.join()
        if self.process is None:
            return
        self.terminal.type(b"\033")
        self.wait_end()
        self.terminal.close()

    def bytes_a_frame(self):
        """The mean and the most bytes of the frames after the first WARM
        (the last two left out: the way out may cut them)."""
        counted = self.terminal.frame_sizes()[WARM:-2]
        if not counted:
            return 0.0, 0
        return sum(counted) / len(counted), max(counted)


def flight_name(graphics, turning):
    return "%s, %s" % (graphics, "turning" if turning else "straight")


def fly_round(programs, floor, scratch, catalogue, frames, round_number):
    """Every flight at once; {name: (Sample, bytes mean, bytes most)}."""
    where = lambda name: os.path.join(scratch, "%d-%s" % (round_number,
                                                          name.replace(", ", "-").replace(" ", "-").strip("()")))
    flights = []
    for suffix, talvex in programs:
        for turning in (False, True):
            for graphics in GRAPHICS:
                name = flight_name(graphics, turning) + suffix
                flights.append(TerminalFlight(name, where(name), catalogue, talvex, graphics, turning))
        flights.append(PipedFlight("offscreen" + suffix, where("offscreen" + suffix), catalogue, [talvex],
                                   clean_env(SDL_VIDEODRIVER="offscreen")))
    if floor:
        flights.append(PipedFlight("floor", where("floor"), catalogue, [floor], clean_env()))
        flights.append(PipedFlight("floor, turning", where("floor, turning"), catalogue,
                                   [floor, "--sweep", str(TURN_MICKEYS)], clean_env()))
    threads = [threading.Thread(target=f.run, args=(frames,)) for f in flights]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    figures = {}
    for f in flights:
        if f.failure:
            raise SystemExit(f.failure)
        if f.sample is None or f.sample.frames <= 0:
            raise SystemExit("%s: the flight ended before frame %d" % (f.name, WARM + frames))
        mean, most = f.bytes_a_frame() if isinstance(f, TerminalFlight) else (None, None)
        figures[f.name] = (f.sample.ms_a_frame(), mean, most)
    return figures


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    try:
        frames = int(sys.argv[2]) if len(sys.argv) > 2 else 600
        rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    except ValueError:
        sys.exit("usage: scripts/measure terminal [BUILD_DIR] [FRAMES] [ROUNDS]")
    build = build if os.path.isabs(build) else os.path.join(root, build)
    talvex = os.path.join(build, "talvex")
    if not os.access(talvex, os.X_OK):
        sys.exit("no %s: build first (scripts/build.sh)" % talvex)
    if frames < 100 or rounds < 1:
        sys.exit("fly at least 100 frames, at least one round")
    floor = os.path.join(build, "talvex_frame_floor")
    if not os.access(floor, os.X_OK):
        print("(no %s: the floor is not flown)" % floor)
        floor = None
    programs = [("", talvex)]
    before = os.environ.get("BEFORE")
    if before:
        before = os.path.abspath(before)
        if not os.access(os.path.join(before, "talvex"), os.X_OK):
            sys.exit("no talvex in %s (BEFORE)" % before)
        programs.append((BEFORE, os.path.join(before, "talvex")))
    catalogue = os.path.join(root, "data", "talvex.dat")
    # In memory where there is a tmpfs: a line of frame times a frame written
    # to a disk's file system costs the flight a journal entry each.
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    scratch = tempfile.mkdtemp(prefix="talvex-terminal-", dir=shm)
    rounds_of = {}
    try:
        print("The bundled catalogue in a pane of %d x %d cells of %d x %d pixels (%d x %d pixels); "
              "CPU a frame between frames %d and %d of each flight, all flown at the same time, %d rounds."
              % (COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT, COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT,
                 WARM, WARM + frames, rounds))
        if before:
            print("Before: %s" % before)
        for r in range(rounds):
            figures = fly_round(programs, floor, scratch, catalogue, frames, r)
            for name, value in figures.items():
                rounds_of.setdefault(name, []).append(value)
            print("round %d: %s ms" % (r + 1, ", ".join("%s %.3f" % (n, v[0]) for n, v in figures.items())),
                  flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def median(name, i):
        return statistics.median(v[i] for v in rounds_of[name])

    print()
    print("| flight | drawn as | bytes a frame (mean) | bytes a frame (most) | CPU a frame | × offscreen | rounds |")
    print("|---|---|---:|---:|---:|---:|---|")
    for suffix, _ in programs:
        anchor = median("offscreen" + suffix, 0)
        for turning in (False, True):
            for graphics in GRAPHICS:
                name = flight_name(graphics, turning) + suffix
                cpu = median(name, 0)
                print("| %s | %s | %.0f | %d | %.3f ms | %.2f× | %s |" % (
                    ("turning" if turning else "straight") + suffix, graphics, median(name, 1),
                    max(v[2] for v in rounds_of[name]), cpu, cpu / anchor,
                    " ".join("%.3f" % v[0] for v in rounds_of[name])))
        print("| straight%s | offscreen | | | %.3f ms | 1.00× | %s |" % (
            suffix, anchor, " ".join("%.3f" % v[0] for v in rounds_of["offscreen" + suffix])))
    if floor:
        straight, turning = median("floor", 0), median("floor, turning", 0)
        print()
        print("The floor (the program on a PC that only sleeps): %.3f ms a frame straight, %.3f ms turning "
              "(%.2f×) [rounds: %s; %s]" % (
                  straight, turning, turning / straight,
                  " ".join("%.3f" % v[0] for v in rounds_of["floor"]),
                  " ".join("%.3f" % v[0] for v in rounds_of["floor, turning"])))
    print()
    for suffix, _ in programs:
        ratio = median(flight_name("kitty", True) + suffix, 0) / median("offscreen" + suffix, 0)
        print("kitty turning%s: %.2fx offscreen (goal at most %.1fx): %s" % (
            suffix, ratio, KITTY_GOAL, "met" if ratio <= KITTY_GOAL else "NOT met"))


if __name__ == "__main__":
    main()
