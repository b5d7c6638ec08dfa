#!/usr/bin/python3
"""What starting a flight costs on each display, side by side in one run.

    scripts/measure start [BUILD_DIR] [RUNS]        (defaults: build 7)

For SDL's offscreen driver (nothing shown), a 960 x 720 window on a virtual
X server (Xvfb, SDL's x11 driver) and the terminal (a 170 x 60 tmux pane), it
flies a short flight through the bundled catalogue RUNS times and prints the
medians of
  - the peak resident size of the process (ru_maxrss), and
  - the first frame: from just before the program is started to the moment
    it shows its first frame (TALVEX_FRAME_TIMES, CLOCK_MONOTONIC),
with the window's figures as multiples of the offscreen ones. SDL_RENDER_DRIVER
picks the window's renderer. (The CPU time a frame of every display, sampled
in flight: scripts/measure frame.)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def keys(frames):
    """Past the key wait, up to speed 2 with 'i', keys that do nothing, Esc."""
    return b"x" + b"i" * 20 + b"." * max(0, frames - 21) + b"\x1b"


def child(argv):
    """--child KEYS RESULT PROGRAM: runs PROGRAM with KEYS as its standard
    input and writes 'start_us cpu_s maxrss_kb' to RESULT (start: the
    monotonic clock just before the program was started)."""
    keys_path, result_path, program = argv
    with open(keys_path, "rb") as k:
        start = time.monotonic_ns() // 1000
        p = subprocess.Popen([program], stdin=k)
        _, _, usage = os.wait4(p.pid, 0)
    with open(result_path + ".part", "w") as out:
        out.write("%d %.6f %d\n" % (start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
    os.rename(result_path + ".part", result_path)


class Bench:
    def __init__(self, build):
        self.talvex = os.path.realpath(os.path.join(build, "talvex"))
        if not os.access(self.talvex, os.X_OK):
            sys.exit("no %s: build first (scripts/build.sh %s)" % (self.talvex, build))
        self.scratch = tempfile.mkdtemp(prefix="talvex-start-")
        shutil.copy(os.path.join(ROOT, "data", "talvex.dat"), self.scratch)
        self.xvfb = None
        self.display = None
        self.socket = "talvex-measure-%d" % os.getpid()
        self.serial = 0

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def start_xvfb(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(r, 16)
            if not part:
                sys.exit("Xvfb did not start")
            number += part
        os.close(r)
        self.display = ":" + number.decode().strip()

    def files(self, frames):
        self.serial += 1
        stem = os.path.join(self.scratch, "run%d" % self.serial)
        with open(stem + ".keys", "wb") as f:
            f.write(keys(frames))
        return stem + ".keys", stem + ".result", stem + ".times"

    @staticmethod
    def result(result, times):
        start, cpu, rss = open(result).read().split()
        lines = open(times).read().split("\n")
        first = int(lines[0].split()[1])
        return {"first_ms": (first - int(start)) / 1000, "cpu": float(cpu), "rss_mb": int(rss) / 1024,
                "frames": sum(1 for l in lines if l.strip())}

    def fly_sdl(self, driver, frames):
        keys_path, result, times = self.files(frames)
        env = dict(os.environ, SDL_VIDEODRIVER=driver, TALVEX_FRAME_TIMES=times, TALVEX_DISPLAY="window")
        env.pop("TALVEX_RECORD", None)
        if driver == "x11":
            env["DISPLAY"] = self.display
        else:
            env.pop("SDL_RENDER_DRIVER", None)  # the offscreen run stays the baseline
        subprocess.run([sys.executable, __file__, "--child", keys_path, result, self.talvex],
                       cwd=self.scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        return self.result(result, times)

    def fly_terminal(self, frames):
        keys_path, result, times = self.files(frames)
        command = ("cd %s && env TALVEX_DISPLAY=terminal TALVEX_FRAME_TIMES=%s %s %s --child %s %s %s"
                   % (self.scratch, times, sys.executable, __file__, keys_path, result, self.talvex))
        tm = ["tmux", "-u", "-L", self.socket, "-f", "/dev/null"]
        env = dict(os.environ, LC_ALL="C.UTF-8")
        for name in ("COLORTERM", "TALVEX_RECORD", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        subprocess.run(tm + ["new-session", "-d", "-x", "170", "-y", "60", command], env=env, check=True)
        deadline = time.monotonic() + 20 + frames * 0.05
        while not os.path.exists(result):
            if time.monotonic() > deadline:
                sys.exit("the terminal flight did not end")
            time.sleep(0.05)
        subprocess.run(tm + ["kill-server"], stderr=subprocess.DEVNULL)
        return self.result(result, times)


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    args = [a for a in sys.argv[1:]]
    if args[:1] == ["--child"]:
        child(args[1:])
        return
    build = args[0] if args else os.path.join(ROOT, "build")
    count = int(args[1]) if len(args) > 1 else 7
    bench = Bench(build)
    try:
        bench.start_xvfb()
        frames = 50
        runs = {"offscreen": [], "window": [], "terminal": []}
        # Interleaved, so that the machine's load falls on all alike.
        for _ in range(count):
            runs["offscreen"].append(bench.fly_sdl("offscreen", frames))
            runs["window"].append(bench.fly_sdl("x11", frames))
            runs["terminal"].append(bench.fly_terminal(frames))
        print("start of a flight (%d runs each, medians; renderer: %s)"
              % (count, os.environ.get("SDL_RENDER_DRIVER", "chosen by the window")))
        print("%-34s %12s %14s" % ("", "peak RSS", "first frame"))
        base = runs["offscreen"]
        names = {"offscreen": "SDL offscreen (nothing shown)", "window": "960 x 720 window on Xvfb %s" % bench.display,
                 "terminal": "terminal, 170 x 60 tmux pane"}
        for name in ("offscreen", "window", "terminal"):
            r = runs[name]
            line = "%-34s %9.1f MB %11.1f ms" % (names[name], median(r, "rss_mb"), median(r, "first_ms"))
            if name != "offscreen":
                line += "   (%.2fx, %.2fx offscreen)" % (median(r, "rss_mb") / median(base, "rss_mb"),
                                                         median(r, "first_ms") / median(base, "first_ms"))
            print(line)
        w = runs["window"]
        print("window first frame: %.1f to %.1f ms" % (min(x["first_ms"] for x in w), max(x["first_ms"] for x in w)))
        print("load average: %s" % open("/proc/loadavg").read().split(" ")[0])
    finally:
        bench.close()


if __name__ == "__main__":
    main()
