#!/usr/bin/python3
"""How small the captures are and what recording costs, beside the best encoders.

For this build (and BEFORE=BUILD_DIR, in the same run, turn about):

  screenshot   Ctrl+F5 in a window on Xvfb while the flight stands at its
               start (piped 'x' only: every frame the same, so both builds
               save the same picture), 1600 x 1200 indexed; beside
               `optipng -o2` of it;
  PNG frames   TALVEX_RECORD=DIR of one flight offscreen (past the wait, 20 x
               'i', then keys that do nothing: FRAMES frames), all files;
               beside the same files after `optipng -o2`;
  GIF          TALVEX_RECORD=NAME.gif of the same flight; beside
               `gifsicle -O3` of it;
  CPU          the process's CPU a frame of that flight without recording,
               recording PNG frames and recording the GIF (ROUNDS rounds,
               medians; sampled between frames 30 and FRAMES - 10).

    scripts/measure captures [BUILD_DIR] [FRAMES] [ROUNDS]   (build 100 3)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flight_cpu  # noqa: E402
from xvfb_server import Xvfb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_RECORD", "TALVEX_DISPLAY", "TALVEX_CONSOLE",
                        "TALVEX_FRAME_TIMES", "SDL_VIDEODRIVER", "TALVEX_AUTOPILOT")}
    env.update(extra)
    return env


def wait_until(check, what, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.005)
    raise SystemExit("timed out waiting until " + what)


def fly(talvex, scratch, frames, record):
    """One offscreen flight; its CPU ms a frame (frames 30 to frames - 10)."""
    times = os.path.join(scratch, "times")
    if os.path.exists(times):
        os.unlink(times)
    env = clean_env(SDL_VIDEODRIVER="offscreen", TALVEX_FRAME_TIMES=times)
    if record:
        env["TALVEX_RECORD"] = record
    keys = b"x" + b"i" * 20 + b"." * (frames - 21) + b"\033"
    p = subprocess.Popen([talvex], cwd=scratch, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    p.stdin.write(keys)
    p.stdin.flush()
    wait_until(lambda: flight_cpu.frames_shown(times) >= 30 or p.poll() is not None, "frame 30")
    first, cpu0 = flight_cpu.frames_shown(times), flight_cpu.cpu_ns(p.pid)
    wait_until(lambda: flight_cpu.frames_shown(times) >= frames - 10 or p.poll() is not None,
               "frame %d" % (frames - 10))
    last, cpu1 = flight_cpu.frames_shown(times), flight_cpu.cpu_ns(p.pid)
    p.stdin.close()
    p.wait()
    return (cpu1 - cpu0) / 1e6 / max(1, last - first)


def tree_bytes(path):
    return sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path))


def optipng_tree(path, scratch):
    copy = os.path.join(scratch, "optipng")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(path, copy)
    subprocess.run(["optipng", "-quiet", "-o2"] + [os.path.join(copy, n) for n in os.listdir(copy)], check=True)
    return tree_bytes(copy)


def screenshot(talvex, scratch):
    """The 1600 x 1200 screenshot of the start view, saved with Ctrl+F5."""
    xvfb = Xvfb()
    display = xvfb.display
    shot = os.path.join(scratch, "talvex0001.png")
    times = os.path.join(scratch, "times")
    for path in (shot, times):
        if os.path.exists(path):
            os.unlink(path)
    try:
        env = clean_env(DISPLAY=display, SDL_VIDEODRIVER="x11", TALVEX_FRAME_TIMES=times)
        p = subprocess.Popen([talvex], cwd=scratch, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        p.stdin.write(b"x")
        p.stdin.flush()
        wait_until(lambda: flight_cpu.frames_shown(times) >= 10, "the flight started")
        xenv = dict(os.environ, DISPLAY=display)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^talvex"], env=xenv,
                                stdout=subprocess.PIPE, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+F5"], env=xenv, timeout=30)
        wait_until(lambda: os.path.exists(shot), "the screenshot was saved", 30)
        p.stdin.write(b"\033")
        p.stdin.close()
        p.wait(timeout=30)
        size = os.path.getsize(shot)
        subprocess.run(["optipng", "-quiet", "-o2", shot], check=True)
        return size, os.path.getsize(shot)
    finally:
        xvfb.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    builds = {"now": os.path.join(build if os.path.isabs(build) else os.path.join(ROOT, build), "talvex")}
    if os.environ.get("BEFORE"):
        builds["before"] = os.path.join(os.path.abspath(os.environ["BEFORE"]), "talvex")
    for tool in ("optipng", "gifsicle", "Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit("no %s (apt-get install optipng gifsicle xvfb xdotool)" % tool)
    scratch = tempfile.mkdtemp(prefix="talvex-captures-", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else None)
    shutil.copy(os.path.join(ROOT, "data", "talvex.dat"), scratch)
    cpu = {name: {"plain": [], "png": [], "gif": []} for name in builds}
    sizes = {}
    try:
        for name, talvex in builds.items():
            shot, shot_best = screenshot(talvex, scratch)
            sizes[name] = {"shot": (shot, shot_best)}
        for r in range(rounds):
            for name, talvex in builds.items():
                rec, gif = os.path.join(scratch, "rec-" + name), os.path.join(scratch, name + ".gif")
                shutil.rmtree(rec, ignore_errors=True)
                cpu[name]["plain"].append(fly(talvex, scratch, frames, None))
                cpu[name]["png"].append(fly(talvex, scratch, frames, rec))
                cpu[name]["gif"].append(fly(talvex, scratch, frames, gif))
                if r == 0:
                    best = os.path.join(scratch, "best.gif")
                    subprocess.run(["gifsicle", "-O3", gif, "-o", best], check=True)
                    sizes[name]["png"] = (tree_bytes(rec), optipng_tree(rec, scratch), len(os.listdir(rec)))
                    sizes[name]["gif"] = (os.path.getsize(gif), os.path.getsize(best))
            print("round %d: " % (r + 1) + "; ".join(
                "%s %s" % (n, ", ".join("%s %.3f" % (k, v[-1]) for k, v in c.items())) for n, c in cpu.items())
                + " ms a frame", flush=True)
    finally:
        shutil.rmtree(scratch)
    print()
    for name in builds:
        s, c = sizes[name], {k: statistics.median(v) for k, v in cpu[name].items()}
        print("%s (%s):" % (name, builds[name]))
        print("  screenshot 1600 x 1200      %8d B   optipng -o2 %8d B   %.2fx" % (s["shot"][0], s["shot"][1],
                                                                              s["shot"][0] / s["shot"][1]))
        print("  PNG frames, %3d files       %8d B   optipng -o2 %8d B   %.2fx" % (s["png"][2], s["png"][0],
                                                                              s["png"][1], s["png"][0] / s["png"][1]))
        print("  GIF, %3d frames             %8d B   gifsicle -O3 %7d B   %.2fx" % (s["png"][2], s["gif"][0],
                                                                               s["gif"][1], s["gif"][0] / s["gif"][1]))
        print("  CPU a frame: %.3f ms; recording PNG frames %+.3f ms, the GIF %+.3f ms (medians of %d)"
              % (c["plain"], c["png"] - c["plain"], c["gif"] - c["plain"], rounds))
        if name != "now":
            continue
        goals = (("the screenshot at most 1.30x optipng -o2", s["shot"][0] / s["shot"][1], 1.3),
                 ("the PNG frames at most 1.30x optipng -o2", s["png"][0] / s["png"][1], 1.3),
                 ("the GIF at most 1.15x gifsicle -O3", s["gif"][0] / s["gif"][1], 1.15))
        for what, ratio, most in goals:
            print("  goal: %s: %.2fx, %s" % (what, ratio, "met" if ratio <= most else "NOT met"))
        extra = c["gif"] - c["plain"]
        print("  goal: the GIF's CPU at most +0.300 ms a frame: %+.3f ms, %s" % (extra, "met" if extra <= 0.3 else "NOT met"))


if __name__ == "__main__":
    main()
