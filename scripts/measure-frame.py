#!/usr/bin/python3
"""What a frame of the flight costs the process, on every screen, side by side.

Flies the bundled catalogue at speed 2 (past the key wait, 20 x 'i', then on)
in turns, ROUNDS times over:

  floor               build/talvex_frame_floor: the program's own main on a
                      PC that only keeps the frame and sleeps between frames
                      (bench/frame_floor.cpp): what no screen can go below;
  offscreen           build/talvex with SDL_VIDEODRIVER=offscreen, straight;
  window              in a 960 x 720 window on Xvfb (SDL's x11 driver),
                      straight, and turning (xdotool moves the pointer 3
                      pixels right every 20 ms);
  terminal            TALVEX_DISPLAY=terminal in a 170 x 60 tmux pane, the
                      mouse still, and sweeping to and fro over the picture
                      (as scripts/measure-terminal-bytes.sh does).

The piped flights get one key that does nothing every frame. Each flight's CPU
time is sampled in flight from the scheduler's statistics of all its threads
(scripts/flight_cpu.py) between frame 60 and frame 60 + FRAMES, and with it
the X server's or the tmux server's. The anchors come from the same run: the
floor's CPU a frame, and the program's own work a frame timed inside the
floor, after the 20 ms sleep and warm (frames back to back, --warm).

    scripts/measure-frame.py [BUILD_DIR] [FRAMES] [ROUNDS]   (build 600 3)

Prints each round, then the medians of the rounds. Without Xvfb and xdotool
the window flights are left out, without tmux the terminal ones.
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

WARM = 60   # frames before the first sample (the speed-up takes 21)
TAIL = 20   # frames after the last sample, before Esc
PANE = (170, 60)


def piped_keys(frames):
    return b"x" + b"i" * 20 + b"." * (WARM + frames + TAIL - 21) + b"\033"


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_RECORD", "TALVEX_DISPLAY",
                        "TALVEX_CONSOLE", "SDL_VIDEODRIVER", "COLORTERM")}
    env.update(extra)
    return env


class Repeater:
    """Runs step() every 20 ms in a thread until stopped."""

    def __init__(self, step):
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(step,), daemon=True)
        self.thread.start()

    def _run(self, step):
        while not self.stop_event.is_set():
            if step() is False:
                return
            time.sleep(0.02)

    def stop(self):
        self.stop_event.set()
        self.thread.join()


class Runner:
    def __init__(self, build, scratch, frames):
        self.build = build
        self.scratch = scratch
        self.frames = frames
        self.xvfb = None
        self.display = None

    def times_file(self):
        path = os.path.join(self.scratch, "times")
        if os.path.exists(path):
            os.unlink(path)
        return path

    def piped(self, argv, env, others=(), during=None):
        """A flight with its keys piped; (sample, standard error)."""
        times = self.times_file()
        env = dict(env, TALVEX_FRAME_TIMES=times)
        err_path = os.path.join(self.scratch, "err")
        with open(err_path, "wb") as err:
            p = subprocess.Popen(argv, cwd=self.scratch, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=err)
            p.stdin.write(piped_keys(self.frames))
            p.stdin.flush()
            helper = during() if during else None
            s = flight_cpu.sample(p.pid, times, WARM, WARM + self.frames, others)
            if helper:
                helper.stop()
            p.stdin.close()
            try:
                p.wait(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        with open(err_path, "rb") as f:
            err_text = f.read().decode(errors="replace")
        if s is None:
            raise SystemExit("%s: the flight ended early: %s" % (argv[0], err_text.strip()))
        return s, err_text

    # --- the floor ---------------------------------------------------------

    def floor(self):
        exe = os.path.join(self.build, "talvex_frame_floor")
        s, err = self.piped([exe], clean_env())
        return s, work_median(err)

    def floor_warm(self):
        exe = os.path.join(self.build, "talvex_frame_floor")
        p = subprocess.run([exe, "--warm"], cwd=self.scratch, env=clean_env(),
                           input=piped_keys(self.frames), stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, check=False)
        return work_median(p.stderr.decode(errors="replace"))

    # --- SDL's offscreen driver --------------------------------------------

    def offscreen(self):
        exe = os.path.join(self.build, "talvex")
        s, _ = self.piped([exe], clean_env(SDL_VIDEODRIVER="offscreen"))
        return s

    # --- a window on Xvfb ----------------------------------------------------

    def start_xvfb(self):
        if not (shutil.which("Xvfb") and shutil.which("xdotool")):
            return False
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start")
        self.display = ":" + number
        return True

    def window(self, turning):
        exe = os.path.join(self.build, "talvex")
        env = clean_env(DISPLAY=self.display, SDL_VIDEODRIVER="x11")
        xenv = dict(os.environ, DISPLAY=self.display)

        def turn():
            # The pointer moves once the window is there (and has it).
            subprocess.run(["xdotool", "search", "--sync", "--name", "^talvex"], env=xenv,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            return Repeater(lambda: subprocess.run(
                ["xdotool", "mousemove_relative", "--", "3", "0"], env=xenv,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)

        s, _ = self.piped([exe], env, others=(self.xvfb.pid,), during=turn if turning else None)
        return s

    # --- a tmux pane -----------------------------------------------------------

    def terminal(self, sweeping):
        exe = os.path.join(self.build, "talvex")
        socket = "talvex-frame-%d" % os.getpid()
        tm = ["tmux", "-u", "-L", socket, "-f", "/dev/null"]
        times = self.times_file()
        pid_file = os.path.join(self.scratch, "pid")
        if os.path.exists(pid_file):
            os.unlink(pid_file)
        command = ("echo $$ >pid; exec env -u COLORTERM -u TALVEX_RECORD -u DISPLAY -u WAYLAND_DISPLAY "
                   "LC_ALL=C.UTF-8 TALVEX_DISPLAY=terminal TALVEX_FRAME_TIMES='%s' '%s'" % (times, exe))
        subprocess.run(tm + ["new-session", "-d", "-x", str(PANE[0]), "-y", str(PANE[1]),
                             "-c", self.scratch, command], check=True)

        def tmux(*args):
            return subprocess.run(tm + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        try:
            server = int(tmux("display", "-p", "#{pid}").stdout)
            until(lambda: b"Nacteno: " in tmux("capture-pane", "-p").stdout, "the catalogue loaded")
            with open(pid_file) as f:
                pid = int(f.read())
            tmux("send-keys", "x")
            until(lambda: tmux("display", "-p", "#{alternate_on}").stdout.strip() == b"1",
                  "the flight started")
            # Up to speed 2: the keyboard buffer holds 15 keys.
            tmux("send-keys", "iiiiiiiiii")
            time.sleep(0.3)
            tmux("send-keys", "iiiiiiiiii")
            sweeper = None
            if sweeping:
                # Columns 40 to 130 and back, one a step (the picture is
                # columns 19 to 151: the view never turns by itself at its edges).
                where = {"column": 40, "step": 1}

                def sweep():
                    c = where["column"]
                    ok = tmux("send-keys", "-l", "\x1b[<35;%d;30M" % c).returncode == 0
                    c += where["step"]
                    if c >= 130 or c <= 40:
                        where["step"] = -where["step"]
                    where["column"] = c
                    return ok

                sweeper = Repeater(sweep)
            s = flight_cpu.sample(pid, times, WARM, WARM + self.frames, (server,))
            if sweeper:
                sweeper.stop()
            tmux("send-keys", "Escape")
            for _ in range(200):
                if not flight_cpu.alive(pid):
                    break
                time.sleep(0.05)
        finally:
            tmux("kill-server")
        if s is None:
            raise SystemExit("the terminal flight ended early")
        return s

    def close(self):
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()


def until(check, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise SystemExit("timed out waiting until %s" % what)


def work_median(err):
    m = re.search(r"work a frame: median (\d+) us", err)
    if not m:
        raise SystemExit("the floor did not tell its work: %s" % err.strip())
    return int(m.group(1))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = build if os.path.isabs(build) else os.path.join(root, build)
    for exe in ("talvex", "talvex_frame_floor"):
        if not os.access(os.path.join(build, exe), os.X_OK):
            raise SystemExit("no %s in %s: build first (scripts/build.sh)" % (exe, build))
    scratch = tempfile.mkdtemp(prefix="talvex-frame-")
    runner = Runner(build, scratch, frames)
    figures = {}   # name -> [ms a frame, ...]
    others = {}    # name -> [the server's ms a frame, ...]
    work_cold, work_warm = [], []

    def note(name, s, other=None):
        figures.setdefault(name, []).append(s.ms_a_frame())
        if other is not None:
            others.setdefault(name, []).append(s.other_ms_a_frame(0))

    try:
        shutil.copy(os.path.join(root, "data", "talvex.dat"), scratch)
        have_window = runner.start_xvfb()
        have_terminal = shutil.which("tmux") is not None
        for r in range(rounds):
            s, work = runner.floor()
            note("floor", s)
            work_cold.append(work)
            work_warm.append(runner.floor_warm())
            note("offscreen", runner.offscreen())
            if have_window:
                note("window, straight", runner.window(False), True)
                note("window, turning", runner.window(True), True)
            if have_terminal:
                note("terminal, still", runner.terminal(False), True)
                note("terminal, sweeping", runner.terminal(True), True)
            print("round %d: " % (r + 1) + ", ".join("%s %.3f" % (k, v[-1]) for k, v in figures.items())
                  + " ms; work %d us after the sleep, %d us warm" % (work_cold[-1], work_warm[-1]),
                  flush=True)
    finally:
        runner.close()
        shutil.rmtree(scratch)

    med = {k: statistics.median(v) for k, v in figures.items()}
    print()
    print("CPU a frame, whole process, frames %d to %d of a flight at speed 2 through the bundled "
          "catalogue, median of %d rounds:" % (WARM, WARM + frames, rounds))
    labels = {
        "floor": "floor: the program on a PC that only sleeps",
        "offscreen": "offscreen (SDL_VIDEODRIVER=offscreen), straight",
        "window, straight": "window on Xvfb, straight",
        "window, turning": "window on Xvfb, turning",
        "terminal, still": "terminal, %d x %d tmux pane, mouse still" % PANE,
        "terminal, sweeping": "terminal, %d x %d tmux pane, mouse sweeping" % PANE,
    }
    for name, value in med.items():
        line = "  %-50s %.3f ms" % (labels[name], value)
        if name != "floor":
            line += "  %.2fx the floor" % (value / med["floor"])
        if name.startswith("terminal") or name.startswith("window"):
            line += ", %.2fx offscreen" % (value / med["offscreen"])
        if name in others:
            server = "X server" if name.startswith("window") else "tmux server"
            line += "  (%s %.3f ms)" % (server, statistics.median(others[name]))
        line += "  [rounds: %s]" % " ".join("%.3f" % v for v in figures[name])
        print(line)
    print("anchors: the program's own work a frame (timed in the floor) %d us after the 20 ms sleep, "
          "%d us warm (frames back to back); the floor above" %
          (statistics.median(work_cold), statistics.median(work_warm)))


if __name__ == "__main__":
    main()
