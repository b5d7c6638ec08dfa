#!/usr/bin/python3
"""The CPU time a flight costs a frame, sampled while it flies.

The scheduler keeps, for every thread, the nanoseconds it has run on a CPU
(/proc/PID/task/TID/schedstat, first field; the kernel's work for the
thread, its system calls, included). Read at one frame and again at a later
one, the difference over the frames between them is the CPU time a frame,
with neither the start-up nor the end in it and no coarser grain than a
nanosecond. The frames are counted in the file the program writes with
TALVEX_FRAME_TIMES (one line a frame shown: its number and the moment, in
microseconds).

As a command, for the measuring scripts written in shell:

    scripts/lib/flight_cpu.py PID TIMES FIRST LAST [OTHER_PID ...]

waits until TIMES tells of frame FIRST, samples PID (and every OTHER_PID,
an X server or a terminal that does work for each frame), waits until frame
LAST and samples again, then prints one line:

    frames N period_ms P cpu_ms_a_frame C [other_ms_a_frame O ...]

(P: the mean time between frames shown; the status is 1 when the process
ended before frame LAST).
"""
import os
import sys
import time


def cpu_ns(pid):
    """The CPU time of every thread of the process so far, in nanoseconds."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except (FileNotFoundError, ProcessLookupError):
        return total
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            pass  # a thread that ended meanwhile
    return total


def alive(pid):
    """True while the process runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def frames_shown(path):
    """The frames the frame times file tells of so far (0 before it is
    made)."""
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


class FrameTimes:
    """The frame times file as the program writes it, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.count = 0
        self.last_us = None
        self._rest = b""
        self._file = None

    def poll(self):
        """Reads what was added; returns the number of frames shown."""
        if self._file is None:
            try:
                self._file = open(self.path, "rb")
            except FileNotFoundError:
                return self.count
        data = self._rest + self._file.read()
        lines = data.split(b"\n")
        self._rest = lines.pop()
        for line in lines:
            fields = line.split()
            if len(fields) == 2:
                self.count += 1
                self.last_us = int(fields[1])
        return self.count

    def wait_for(self, n, pid, timeout_s=120):
        """Waits until n frames were shown by the process pid; False when it
        ended (or the time ran out) before."""
        end = time.monotonic() + timeout_s
        while self.poll() < n:
            if not alive(pid) or time.monotonic() > end:
                return self.poll() >= n
            time.sleep(0.001)
        return True

    def close(self):
        if self._file is not None:
            self._file.close()


class Sample:
    """CPU time between two frames of a flight."""

    def __init__(self, frames, us, cpu, others):
        self.frames = frames    # frames shown between the two readings
        self.us = us            # their time, from the frame times
        self.cpu_ns = cpu       # the process's CPU time meanwhile
        self.others_ns = others  # the other processes' CPU time meanwhile

    def ms_a_frame(self):
        return self.cpu_ns / 1e6 / self.frames

    def other_ms_a_frame(self, i):
        return self.others_ns[i] / 1e6 / self.frames

    def period_ms(self):
        return self.us / 1000.0 / self.frames


def sample(pid, times_path, first, last, others=()):
    """Samples the process pid between the frames first and last (counted in
    its frame times file); None when it ended before."""
    times = FrameTimes(times_path)
    try:
        if not times.wait_for(first, pid):
            return None
        n0, t0, c0 = times.count, times.last_us, cpu_ns(pid)
        o0 = [cpu_ns(p) for p in others]
        if not times.wait_for(last, pid):
            return None
        n1, t1, c1 = times.count, times.last_us, cpu_ns(pid)
        o1 = [cpu_ns(p) for p in others]
    finally:
        times.close()
    return Sample(n1 - n0, t1 - t0, c1 - c0, [b - a for a, b in zip(o0, o1)])


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    pid, times_path, first, last = int(argv[1]), argv[2], int(argv[3]), int(argv[4])
    others = [int(p) for p in argv[5:]]
    s = sample(pid, times_path, first, last, others)
    if s is None or s.frames <= 0:
        sys.stderr.write("flight_cpu: the process %d ended before frame %d\n" % (pid, last))
        return 1
    line = "frames %d period_ms %.3f cpu_ms_a_frame %.4f" % (s.frames, s.period_ms(), s.ms_a_frame())
    for i in range(len(others)):
        line += " other_ms_a_frame %.4f" % s.other_ms_a_frame(i)
    print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
