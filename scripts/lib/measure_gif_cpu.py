#!/usr/bin/python3
"""What recording a flight as an animated GIF costs the process.

Flies the same flight through the bundled catalogue (SDL's offscreen
driver: past the key wait, up to speed 2 with 'i', then keys that do
nothing) without recording and with TALVEX_RECORD=flight.gif, in turns,
and prints the CPU time a frame of each and the difference: the extra CPU a
frame the recording costs, beside the flight without it in the same run.

The CPU time is sampled in flight from the scheduler's statistics of every
thread (/proc/PID/task/*/schedstat, nanoseconds on a CPU), between the
frame WARM and the frame WARM + FRAMES (counted in TALVEX_FRAME_TIMES), so
neither the start-up nor the end is in it.

    scripts/measure gif [BUILD_DIR] [FRAMES] [ROUNDS]   (build 1000 3)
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

WARM = 60      # frames flown before the first sample (the speed-up is 21)
TAIL = 20      # frames after the last sample, before Esc


def wait_for_frame(process, times, n):
    """Waits until n frames were shown; the frames counted at that moment."""
    while True:
        shown = flight_cpu.frames_shown(times)
        if shown >= n:
            return shown
        if process.poll() is not None:
            raise SystemExit("the flight ended after %d frames, before %d" % (shown, n))
        time.sleep(0.001)


def fly(talvex, scratch, frames, gif):
    times = os.path.join(scratch, "times")
    for name in ("times", "flight.gif"):
        if os.path.exists(os.path.join(scratch, name)):
            os.unlink(os.path.join(scratch, name))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_RECORD")}
    env.update(SDL_VIDEODRIVER="offscreen", TALVEX_FRAME_TIMES=times)
    if gif:
        env["TALVEX_RECORD"] = "flight.gif"
    keys = b"x" + b"i" * 20 + b"." * (WARM + frames + TAIL - 21) + b"\033"
    with open(os.path.join(scratch, "err"), "wb") as err:
        process = subprocess.Popen([talvex], cwd=scratch, env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=err)
        process.stdin.write(keys)
        process.stdin.flush()
        first = wait_for_frame(process, times, WARM)
        cpu_first = flight_cpu.cpu_ns(process.pid)
        last = wait_for_frame(process, times, WARM + frames)
        cpu_last = flight_cpu.cpu_ns(process.pid)
        process.stdin.close()
        process.wait()
    size = os.path.getsize(os.path.join(scratch, "flight.gif")) if gif else 0
    return (cpu_last - cpu_first) / 1e6 / (last - first), size


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    talvex = os.path.abspath(os.path.join(root, build, "talvex") if not os.path.isabs(build)
                             else os.path.join(build, "talvex"))
    if not os.access(talvex, os.X_OK):
        raise SystemExit("no %s: build first" % talvex)
    scratch = tempfile.mkdtemp(prefix="talvex-gif-cpu-")
    try:
        shutil.copy(os.path.join(root, "data", "talvex.dat"), scratch)
        plain, recorded, extra = [], [], []
        for r in range(rounds):
            p, _ = fly(talvex, scratch, frames, False)
            g, size = fly(talvex, scratch, frames, True)
            plain.append(p)
            recorded.append(g)
            extra.append(g - p)
            print("round %d: without recording %.3f ms a frame, recording %.3f ms, extra %+.3f ms "
                  "(GIF %d bytes, %.0f a frame)" % (r + 1, p, g, g - p, size, size / (WARM + frames + TAIL)))
        print("flight of %d frames sampled, offscreen, bundled catalogue, %d rounds (median):" % (frames, rounds))
        print("  without recording   %.3f ms CPU a frame" % statistics.median(plain))
        print("  recording a GIF     %.3f ms CPU a frame" % statistics.median(recorded))
        print("  extra for the GIF   %+.3f ms a frame (%.2fx the frame without it)" %
              (statistics.median(extra), statistics.median(extra) / statistics.median(plain)))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
