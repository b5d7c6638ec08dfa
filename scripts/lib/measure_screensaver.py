#!/usr/bin/python3
"""What the screensaver costs a second, beside XScreenSaver's own hacks.

Each flight draws on the root window of an 800 x 600 Xvfb of its own, as
XScreenSaver runs a hack (talvex -root, with the bundled catalogue); the
anchors are XScreenSaver's rocks and wormhole where xscreensaver-data is
installed (rocks draws 20 pictures a second by default, -delay 50000; talvex
flies at its own 50 frames a second, and beside that with -delay 50000), and
the floor: build/talvex_frame_floor --x11, the program at 50 frames a second
waking its X server once a frame and drawing nothing. The flights of a round run at the same
time, ROUNDS rounds; each is sampled for SECONDS after a second and a half
of warming up: the CPU time of the hack's threads and of its X server
(/proc/PID/task/*/schedstat), in ms a second.

    scripts/measure screensaver [BUILD_DIR] [SECONDS] [ROUNDS]   (build 10 3)

With BEFORE=BUILD_DIR the talvex of that build flies beside, in the same
rounds. EXTRA="-delay 40000" passes options to this build's talvex.
"""
import os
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

HACKS = "/usr/libexec/xscreensaver"
SAME_PACE = "talvex -root -delay 50000"
FLOOR = "floor waking X, 50 a second"
WARM_S = 1.5


def fly(argv, directory, seconds, result, name):
    xvfb = Xvfb("800x600x24")
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW", "TALVEX_RECORD", "TALVEX_FRAME_TIMES")}
        env.update(DISPLAY=xvfb.display, SDL_VIDEODRIVER="x11")
        hack = subprocess.Popen(argv, cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(WARM_S)
            if hack.poll() is not None:
                raise SystemExit("%s ended at once" % name)
            c0, x0, t0 = flight_cpu.cpu_ns(hack.pid), flight_cpu.cpu_ns(xvfb.process.pid), time.monotonic()
            time.sleep(seconds)
            c1, x1, t1 = flight_cpu.cpu_ns(hack.pid), flight_cpu.cpu_ns(xvfb.process.pid), time.monotonic()
            result[name] = ((c1 - c0) / 1e6 / (t1 - t0), (x1 - x0) / 1e6 / (t1 - t0))
        finally:
            hack.terminate()
            hack.wait()
    finally:
        xvfb.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    talvex = os.path.join(build if os.path.isabs(build) else os.path.join(root, build), "talvex")
    if not os.access(talvex, os.X_OK):
        raise SystemExit("no %s: build first" % talvex)
    if not shutil.which("Xvfb"):
        raise SystemExit("no Xvfb")
    extra = os.environ.get("EXTRA", "").split()
    flights = {"talvex -root": [talvex, "-root"] + extra}
    # At rocks' own pace as well: rocks shows 20 pictures a second by default
    # (-delay 50000), talvex 50, one a frame.
    flights[SAME_PACE] = [talvex, "-root", "-delay", "50000"] + extra
    before = os.environ.get("BEFORE")
    if before:
        flights["talvex -root (before)"] = [os.path.join(os.path.abspath(before), "talvex"), "-root"]
    # The least anything flying at 50 frames a second on an X server costs
    # here: the program's own main on a PC that only sleeps, and wakes its X
    # server once a frame with a request that asks nothing.
    floor = os.path.join(os.path.dirname(talvex), "talvex_frame_floor")
    if os.access(floor, os.X_OK):
        flights[FLOOR] = [floor, "--x11"]
    for hack in ("rocks", "wormhole"):
        if os.access(os.path.join(HACKS, hack), os.X_OK):
            flights[hack] = [os.path.join(HACKS, hack), "-root"]
    scratch = tempfile.mkdtemp(prefix="talvex-saver-")
    shutil.copy(os.path.join(root, "data", "talvex.dat"), scratch)  # the floor's catalogue
    figures = {}
    try:
        for r in range(rounds):
            result = {}
            threads = [threading.Thread(target=fly, args=(argv, scratch, seconds, result, name))
                       for name, argv in flights.items()]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            for name in flights:
                figures.setdefault(name, []).append(result[name])
            print("round %d: " % (r + 1) + ", ".join("%s %.1f + %.1f" % (n, *result[n]) for n in flights),
                  flush=True)
    finally:
        shutil.rmtree(scratch)
    print()
    print("CPU ms a second on an 800 x 600 root window, the hack + its X server, median of %d rounds of %g s:"
          % (rounds, seconds))
    anchor = statistics.median(sum(v) for v in figures["rocks"]) if "rocks" in figures else None
    for name, values in figures.items():
        hack = statistics.median(v[0] for v in values)
        server = statistics.median(v[1] for v in values)
        total = statistics.median(sum(v) for v in values)
        line = "  %-28s %5.1f + %5.1f = %5.1f ms" % (name, hack, server, total)
        if anchor:
            line += "  (%.2fx rocks)" % (total / anchor)
        print(line)
    if anchor:
        for name, what in (("talvex -root", "at its own 50 pictures a second"),
                           (SAME_PACE, "at rocks' pace (a picture every third frame)")):
            ratio = statistics.median(sum(v) for v in figures[name]) / anchor
            print("goal: talvex below rocks, the hack and its X server together, %s: %.2fx, %s"
                  % (what, ratio, "met" if ratio < 1 else "NOT met"))
        if FLOOR in figures:
            print("      (the floor, the program at 50 frames a second waking its X server and drawing nothing: %.2fx rocks)"
                  % (statistics.median(sum(v) for v in figures[FLOOR]) / anchor))


if __name__ == "__main__":
    main()
