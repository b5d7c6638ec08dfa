#!/usr/bin/python3
"""What a frame of the flight costs the process, on every screen, side by side.

Flies the bundled catalogue at speed 2 (past the key wait, 20 x 'i', then on)
on every screen at once, ROUNDS times over:

  floor               build/talvex_frame_floor: the program's own main on a
                      PC that only keeps the frame and sleeps between frames
                      (bench/frame_floor.cpp): what no screen can go below;
  floor, sweeping     the same with the mouse moving 5 counts a frame, to and
                      fro, as the sweep over the terminal moves it;
  floor, writing      both floors in a tmux pane, writing 1000 bytes to it
                      every frame in one write: what the kernel and the pane
                      cost a frame's text, whatever the text;
  offscreen           build/talvex with SDL_VIDEODRIVER=offscreen, straight;
  floor, waking X     the floor handing an X server of its own one request
                      that asks nothing (NoOp) every frame: what waking a
                      window's server once a frame alone costs;
  window              in a 960 x 720 window on Xvfb (SDL's x11 driver),
                      straight, and turning (xdotool moves the pointer 3
                      pixels right every 20 ms);
  terminal            TALVEX_DISPLAY=terminal in a 170 x 60 tmux pane, the
                      mouse still, and sweeping to and fro over the picture
                      (as scripts/measure terminal-bytes does).

The flights of a round fly at the same time, so that they share whatever
else the machine is doing (each sleeps nearly all of its 20 ms frame; the
machine must have a few cores for them). No flight gets a key after the 20
'i' until the Esc that ends it. Each flight's CPU time is sampled in flight
from the scheduler's statistics of all its threads (scripts/lib/flight_cpu.py)
between its frame 60 and frame 60 + FRAMES, and with it the CPU time of its
X server or tmux server; the frame times are kept in /dev/shm where it can
be written. Each figure is printed beside its anchors from the same rounds:
the floor that flies the same way, and offscreen; and the program's own
work a frame, timed inside the floor, after the 20 ms sleep and warm (frames
back to back, --warm, flown after the others).

    scripts/measure frame [BUILD_DIR] [FRAMES] [ROUNDS]   (build 1000 3)

With BEFORE=BUILD_DIR the talvex of that build (of the branch before, say)
flies offscreen, in the windows and in the terminals beside this one, in the
same rounds. Prints each round, then the medians of the rounds. Without Xvfb and xdotool
the window flights are left out, without tmux the terminal ones (and the
floors in a pane); ONLY=a,b (of window, terminal) flies only those beside
the floors and offscreen.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flight_cpu  # noqa: E402
from xvfb_server import Xvfb  # noqa: E402

WARM = 60   # frames before the first sample (the speed-up takes 21)
PANE = (170, 60)

# What the floor writes to a tmux pane a frame, in one write: about what the
# terminal display sends a frame while turning.
PANE_TEXT = 1000

LABELS = {
    "floor": "floor: the program on a PC that only sleeps",
    "floor, sweeping": "floor, the mouse sweeping",
    "floor, writing": "floor writing %d bytes a frame to a tmux pane" % PANE_TEXT,
    "floor, sweeping, writing": "floor, the mouse sweeping, writing to the pane",
    "offscreen": "offscreen (SDL_VIDEODRIVER=offscreen), straight",
    "floor, waking X": "floor waking an X server a frame (one NoOp)",
    "window, straight": "window on Xvfb, straight",
    "window, turning": "window on Xvfb, turning",
    "terminal, still": "terminal, %d x %d tmux pane, mouse still" % PANE,
    "terminal, sweeping": "terminal, %d x %d tmux pane, mouse sweeping" % PANE,
}
# Each flight beside what it is measured against: the floor that does the
# same (straight or turning, writing to a terminal or not), and offscreen.
ANCHORS = {
    "floor, sweeping": ("floor",),
    "floor, writing": ("floor",),
    "floor, sweeping, writing": ("floor, sweeping",),
    "offscreen": ("floor",),
    "floor, waking X": ("floor", "offscreen"),
    "window, straight": ("floor", "offscreen"),
    "window, turning": ("floor", "offscreen"),
    "terminal, still": ("floor, writing", "offscreen"),
    "terminal, sweeping": ("floor, sweeping, writing", "offscreen"),
}
# The name of a flight of the build before (BEFORE=BUILD_DIR).
BEFORE = " (before)"

# The mouse of the turning floors: as the sweep over the pane moves it (a
# column of 960 / 170 counts every 20 ms and tmux's own time), to and fro.
SWEEP_MICKEYS = 5


# Past the key wait, and up to speed 2; Esc when the sampling is done.
START_KEYS = b"x" + b"i" * 20


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_RECORD", "TALVEX_DISPLAY",
                        "TALVEX_CONSOLE", "TALVEX_FRAME_TIMES", "SDL_VIDEODRIVER", "COLORTERM")}
    env.update(extra)
    return env


def quiet(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)


def until(check, what, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise SystemExit("timed out waiting until %s" % what)


class Repeater:
    """Runs step() every 20 ms in a thread until stopped (or step() is False)."""

    def __init__(self, step, first=None):
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(step, first), daemon=True)
        self.thread.start()

    def _run(self, step, first):
        if first:
            first()
        while not self.stop_event.is_set():
            if step() is False:
                return
            time.sleep(0.02)

    def stop(self):
        self.stop_event.set()
        self.thread.join()


class Flight:
    """One flight under way: its process, its frame times, the server that
    works for it, and how to end it."""

    def __init__(self, name, directory):
        self.name = name
        self.directory = directory
        os.makedirs(directory)
        self.times = os.path.join(directory, "times")
        self.pid = None
        self.others = ()
        self.helper = None
        self.sample = None

    def measure(self, frames):
        self.sample = flight_cpu.sample(self.pid, self.times, WARM, WARM + frames, self.others)
        if self.helper:
            self.helper.stop()

    def end(self):
        pass


class PipedFlight(Flight):
    """The keys piped: the floor, offscreen, a window on Xvfb."""

    def __init__(self, name, directory, argv, env, catalogue):
        super().__init__(name, directory)
        shutil.copy(catalogue, directory)
        self.err_path = os.path.join(directory, "err")
        with open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(argv, cwd=directory, env=dict(env, TALVEX_FRAME_TIMES=self.times),
                                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=err)
        self.process.stdin.write(START_KEYS)
        self.process.stdin.flush()
        self.pid = self.process.pid

    def end(self):
        try:
            self.process.stdin.write(b"\033")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")


class TerminalFlight(Flight):
    """In a tmux pane of its own, driven with tmux's keys and mouse reports."""

    def __init__(self, name, directory, talvex, catalogue, sweeping):
        super().__init__(name, directory)
        shutil.copy(catalogue, directory)
        self.tm = ["tmux", "-u", "-L", "talvex-frame-%d-%s" % (os.getpid(), os.path.basename(directory)),
                   "-f", "/dev/null"]
        command = ("echo $$ >pid; exec env -u COLORTERM -u TALVEX_RECORD -u DISPLAY -u WAYLAND_DISPLAY "
                   "LC_ALL=C.UTF-8 TALVEX_DISPLAY=terminal TALVEX_FRAME_TIMES='%s' '%s'" % (self.times, talvex))
        subprocess.run(self.tm + ["new-session", "-d", "-x", str(PANE[0]), "-y", str(PANE[1]),
                                  "-c", directory, command], check=True)
        self.sweeping = sweeping

    def tmux(self, *args):
        return quiet(self.tm + list(args))

    def kill_server(self):
        """Ends the pane's server and takes its socket away."""
        self.tmux("kill-server")
        if getattr(self, "socket", ""):
            try:
                os.unlink(self.socket)
            except FileNotFoundError:
                pass

    def start(self):
        """Past the load and the key wait, up to speed 2 (the keyboard buffer
        holds 15 keys), and the mouse sweeping."""
        self.others = (int(self.tmux("display", "-p", "#{pid}").stdout),)
        self.socket = self.tmux("display", "-p", "#{socket_path}").stdout.decode().strip()
        until(lambda: b"Nacteno: " in self.tmux("capture-pane", "-p").stdout, "the catalogue loaded")
        with open(os.path.join(self.directory, "pid")) as f:
            self.pid = int(f.read())
        self.tmux("send-keys", "x")
        until(lambda: self.tmux("display", "-p", "#{alternate_on}").stdout.strip() == b"1",
              "the flight started")
        self.tmux("send-keys", "iiiiiiiiii")
        time.sleep(0.3)
        self.tmux("send-keys", "iiiiiiiiii")
        if self.sweeping:
            # Columns 40 to 130 and back, one a step (the picture is columns
            # 19 to 151: the view never turns by itself at its edges).
            where = {"column": 40, "step": 1}

            def sweep():
                c = where["column"]
                ok = self.tmux("send-keys", "-l", "\x1b[<35;%d;30M" % c).returncode == 0
                if c + where["step"] >= 130 or c + where["step"] <= 40:
                    where["step"] = -where["step"]
                where["column"] = c + where["step"]
                return ok

            self.helper = Repeater(sweep)

    def end(self):
        self.tmux("send-keys", "Escape")
        for _ in range(100):
            if self.pid is None or not flight_cpu.alive(self.pid):
                break
            time.sleep(0.05)
        self.kill_server()


class FloorInPane(TerminalFlight):
    """The floor in a tmux pane, writing a frame's text to it every frame; its
    keys come through a FIFO, as the piped flights' do."""

    def __init__(self, name, directory, floor, options, catalogue):
        Flight.__init__(self, name, directory)
        shutil.copy(catalogue, directory)
        fifo = os.path.join(directory, "keys")
        os.mkfifo(fifo)
        # Opened for reading and writing: neither end waits for the other.
        self.keys = os.open(fifo, os.O_RDWR)
        self.tm = ["tmux", "-u", "-L", "talvex-frame-%d-%s" % (os.getpid(), os.path.basename(directory)),
                   "-f", "/dev/null"]
        command = ("echo $$ >pid; exec env TALVEX_FRAME_TIMES='%s' '%s' %s <keys"
                   % (self.times, floor, " ".join(options)))
        subprocess.run(self.tm + ["new-session", "-d", "-x", str(PANE[0]), "-y", str(PANE[1]),
                                  "-c", directory, command], check=True)
        os.write(self.keys, START_KEYS)

    def start(self):
        self.others = (int(self.tmux("display", "-p", "#{pid}").stdout),)
        self.socket = self.tmux("display", "-p", "#{socket_path}").stdout.decode().strip()
        until(lambda: os.path.exists(os.path.join(self.directory, "pid")), "the floor started")
        time.sleep(0.05)
        with open(os.path.join(self.directory, "pid")) as f:
            self.pid = int(f.read())

    def end(self):
        os.write(self.keys, b"\033")
        for _ in range(100):
            if self.pid is None or not flight_cpu.alive(self.pid):
                break
            time.sleep(0.05)
        os.close(self.keys)
        self.kill_server()


def work_median(err):
    m = re.search(r"work a frame: median (\d+) us", err)
    if not m:
        raise SystemExit("the floor did not tell its work: %s" % err.strip())
    return int(m.group(1))


def fly_round(build, before, scratch, catalogue, frames, servers, round_number, have_window, have_terminal):
    """Flies every flight at once (those of the build before too, when one is
    given); {name: Sample}, and the floor's work after the sleep and warm."""
    floor = os.path.join(build, "talvex_frame_floor")
    where = lambda name: os.path.join(scratch, "%d-%s" % (round_number, name.replace(", ", "-").replace(" ", "-")))
    programs = [("", os.path.join(build, "talvex"))]
    if before:
        programs.append((BEFORE, os.path.join(before, "talvex")))
    flights = []
    try:
        if have_terminal:
            write = ["--write", str(PANE_TEXT)]
            turn = ["--sweep", str(SWEEP_MICKEYS)]
            flights.append(FloorInPane("floor, writing", where("floor, writing"), floor, write, catalogue))
            flights.append(FloorInPane("floor, sweeping, writing", where("floor, sweeping, writing"), floor,
                                       turn + write, catalogue))
            for suffix, talvex in programs:
                for name, sweeping in (("terminal, still", False), ("terminal, sweeping", True)):
                    flights.append(TerminalFlight(name + suffix, where(name + suffix), talvex, catalogue, sweeping))
        if have_window:
            xvfb = servers["floor, waking X"]
            f = PipedFlight("floor, waking X", where("floor, waking X"), [floor, "--x11"],
                            clean_env(DISPLAY=xvfb.display), catalogue)
            f.others = (xvfb.process.pid,)
            flights.append(f)
            for suffix, talvex in programs:
                for name in ("window, straight" + suffix, "window, turning" + suffix):
                    xvfb = servers[name]
                    f = PipedFlight(name, where(name), [talvex],
                                    clean_env(DISPLAY=xvfb.display, SDL_VIDEODRIVER="x11"), catalogue)
                    f.others = (xvfb.process.pid,)
                    if "turning" in name:
                        xenv = dict(os.environ, DISPLAY=xvfb.display)
                        f.helper = Repeater(
                            lambda xenv=xenv: quiet(["xdotool", "mousemove_relative", "--", "3", "0"],
                                                    env=xenv).returncode == 0,
                            first=lambda xenv=xenv: quiet(["xdotool", "search", "--sync", "--name", "^talvex"],
                                                          env=xenv, timeout=30))
                    flights.append(f)
        for suffix, talvex in programs:
            flights.append(PipedFlight("offscreen" + suffix, where("offscreen" + suffix), [talvex],
                                       clean_env(SDL_VIDEODRIVER="offscreen"), catalogue))
        flights.append(PipedFlight("floor, sweeping", where("floor, sweeping"), [floor, "--sweep", str(SWEEP_MICKEYS)],
                                   clean_env(), catalogue))
        flights.append(PipedFlight("floor", where("floor"), [floor], clean_env(), catalogue))
        for f in flights:
            if isinstance(f, TerminalFlight):
                f.start()
        threads = [threading.Thread(target=f.measure, args=(frames,)) for f in flights]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        for f in flights:
            f.end()
    samples = {}
    for f in flights:
        if f.sample is None or f.sample.frames <= 0:
            extra = f.errors() if isinstance(f, PipedFlight) else ""
            raise SystemExit("%s: the flight ended before frame %d %s" % (f.name, WARM + frames, extra.strip()))
        samples[f.name] = f.sample
    work_cold = work_median(flights[-1].errors())
    warm_keys = START_KEYS + b"." * (WARM + frames - len(START_KEYS)) + b"\033"
    warm = subprocess.run([floor, "--warm"], cwd=where("floor"), env=clean_env(), input=warm_keys,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    return samples, work_cold, work_median(warm.stderr.decode(errors="replace"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = build if os.path.isabs(build) else os.path.join(root, build)
    for exe in ("talvex", "talvex_frame_floor"):
        if not os.access(os.path.join(build, exe), os.X_OK):
            raise SystemExit("no %s in %s: build first (scripts/build.sh)" % (exe, build))
    before = os.environ.get("BEFORE")
    if before:
        before = os.path.abspath(before)
        if not os.access(os.path.join(before, "talvex"), os.X_OK):
            raise SystemExit("no talvex in %s (BEFORE)" % before)
    only = os.environ.get("ONLY", "window,terminal").split(",")
    have_window = "window" in only and bool(shutil.which("Xvfb") and shutil.which("xdotool"))
    have_terminal = "terminal" in only and shutil.which("tmux") is not None
    catalogue = os.path.join(root, "data", "talvex.dat")
    # In memory where there is a tmpfs: a line of frame times a frame written
    # to a disk's file system costs the flight a journal entry each.
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    scratch = tempfile.mkdtemp(prefix="talvex-frame-", dir=shm)
    servers = {}
    figures, others = {}, {}
    work_cold, work_warm = [], []
    try:
        if have_window:
            # One X server for each window, so that each server's CPU time is
            # that of one flight.
            names = ["window, straight", "window, turning"]
            if before:
                names += [n + BEFORE for n in names]
            names.append("floor, waking X")
            servers = {name: Xvfb() for name in names}
        for r in range(rounds):
            samples, cold, warm = fly_round(build, before, scratch, catalogue, frames, servers, r, have_window,
                                            have_terminal)
            work_cold.append(cold)
            work_warm.append(warm)
            for name in list(LABELS) + [n + BEFORE for n in LABELS]:
                if name in samples:
                    figures.setdefault(name, []).append(samples[name].ms_a_frame())
                    if samples[name].others_ns:
                        others.setdefault(name, []).append(samples[name].other_ms_a_frame(0))
            print("round %d: " % (r + 1) + ", ".join("%s %.3f" % (k, v[-1]) for k, v in figures.items())
                  + " ms; the program's work %d us after the sleep, %d us warm" % (cold, warm), flush=True)
    finally:
        for x in servers.values():
            x.close()
        shutil.rmtree(scratch)

    med = {k: statistics.median(v) for k, v in figures.items()}
    print()
    print("CPU a frame, whole process, frames %d to %d of flights at speed 2 through the bundled "
          "catalogue flown at the same time, median of %d rounds:" % (WARM, WARM + frames, rounds))
    for name in LABELS:
        if name not in med:
            continue
        value = med[name]
        line = "  %-48s %.3f ms" % (LABELS[name], value)
        compared = ["%.2fx %s" % (value / med[a], a) for a in ANCHORS.get(name, ()) if a in med]
        if compared:
            line += "  " + ", ".join(compared)
        if name in others:
            server = "tmux server" if "terminal" in name or "writing" in name else "X server"
            line += "  (%s %.3f ms)" % (server, statistics.median(others[name]))
        line += "  [rounds: %s]" % " ".join("%.3f" % v for v in figures[name])
        if name + BEFORE in med:
            was = med[name + BEFORE]
            line += "\n  %-48s %.3f ms  (now %.2fx)" % ("  before (%s)" % before, was, value / was)
            if name + BEFORE in others:
                line += "  (%s %.3f ms)" % ("X server" if name.startswith("window") else "tmux server",
                                          statistics.median(others[name + BEFORE]))
            line += "  [rounds: %s]" % " ".join("%.3f" % v for v in figures[name + BEFORE])
        print(line)
    if "window, straight" in med and "offscreen" in med:
        ratio = med["window, straight"] / med["offscreen"]
        print("goal: the window, straight, at most 1.30x offscreen: %.2fx, %s" % (ratio, "met" if ratio <= 1.3 else "NOT met"))
        if "window, straight" in others:
            server = statistics.median(others["window, straight"])
            print("goal: the window's X server, straight, at most a third of the 0.234 ms a frame it took when "
                  "the window sent one rectangle around all changes: %.3f ms, %s"
                  % (server, "met" if server <= 0.234 / 3 else "NOT met"))
        if "floor, waking X" in med:
            print("      (waking the X server once a frame, and nothing else, already costs %.2fx offscreen here)"
                  % (med["floor, waking X"] / med["offscreen"]))
    print("anchors: the program's own work a frame, timed in the floor: %d us after the 20 ms sleep, "
          "%d us warm (frames back to back) [rounds: %s; %s]" %
          (statistics.median(work_cold), statistics.median(work_warm),
           " ".join(str(w) for w in work_cold), " ".join(str(w) for w in work_warm)))


if __name__ == "__main__":
    main()
