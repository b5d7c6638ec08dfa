#!/usr/bin/env python3
"""What a real terminal runs for the real-terminal tests: the program, and
after it how the terminal was left.

Runs TALVEX in DIR in the terminal it was started in (its standard input and
output), writing its process id to DIR/talvex.pid. When the program has
ended, writes DIR/session.txt: the exit status (or the signal), whether the
terminal's settings (stty) are as before, and the terminal's own answer for
each screen mode the program changes (DECRQM: 1 set, 2 reset). Then waits,
so that the test can look at the screen, until it is ended.

usage: terminal_session.py TALVEX DIR
"""

import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty

MODES = [1049, 25, 7, 1003, 1006, 1016]


def ask_modes():
    """The terminal's answers to DECRQM for MODES, as {mode: value}."""
    settings = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        os.write(1, b"".join(b"\x1b[?%d$p" % m for m in MODES) + b"\x1b[c")
        got = b""
        end = time.monotonic() + 10
        while time.monotonic() < end and not got.rstrip().endswith(b"c"):
            ready, _, _ = select.select([0], [], [], 0.1)
            if ready:
                got += os.read(0, 4096)
    finally:
        termios.tcsetattr(0, termios.TCSANOW, settings)
    answers = {}
    for part in got.split(b"\x1b[?")[1:]:
        if part.find(b"$y") > 0:
            mode, value = part[:part.find(b"$y")].split(b";")
            answers[int(mode)] = int(value)
    return answers


def main():
    talvex, directory = sys.argv[1], sys.argv[2]
    # Ctrl+C typed in the terminal is for the program (its handlers replace
    # this), not for this script.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    before = termios.tcgetattr(0)
    process = subprocess.Popen([talvex], cwd=directory)
    with open(os.path.join(directory, "talvex.pid"), "w") as f:
        f.write("%d\n" % process.pid)
    status = process.wait()
    after = termios.tcgetattr(0)
    modes = ask_modes()
    lines = ["status %d" % status, "settings %s" % ("same" if before == after else "changed")]
    lines += ["mode %d %d" % (m, modes.get(m, -1)) for m in MODES]
    with open(os.path.join(directory, "session.tmp"), "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(os.path.join(directory, "session.tmp"), os.path.join(directory, "session.txt"))
    os.write(1, b"\r\ntalvex ended\r\n")
    time.sleep(600)


if __name__ == "__main__":
    main()
