#!/usr/bin/env python3
"""Every way out of talvex leaves the terminal as it was and the process gone.

The program runs on a pseudo-terminal of its own (its controlling terminal,
so Ctrl+C typed there is SIGINT), with the flight shown in the terminal or in
a window on a virtual X server started here (or one of the case's own, which
the case kills under the window). For each way out the terminal's
settings (what `stty -g` shows) are compared before and after, the screen
modes the program turned on (alternate screen, hidden cursor, mouse reports)
must be off again, the exit status must be the expected one, and no process
of the program's session may be left.

Some ways out meet a terminal that stops taking output (its reader stalls,
as a frozen SSH session does, or its output is stopped, as Ctrl+S stops it),
a shell that writes its line once the program has ended, or a stop and a
continue under a small job control shell of our own (as bash does it: the
terminal given back to the shell with the shell's settings, then `fg`).
Some have the keys piped in on standard input, and the flight in the
terminal must take the terminal's own keys beside them.

usage: ways_out.py path/to/talvex [case-name...]   (no name: every case)
       ways_out.py --list                        the case names, one a line
       ways_out.py --job-shell path/to/talvex   (used by the cases themselves)

Run for one case, it exits with 77 when the case is skipped (as ctest's
SKIP_RETURN_CODE takes it); ctest runs each case as an entry of its own.
"""

import ctypes
import fcntl
import os
import pwd
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

CREDIT = b"talvex@example.org>"
OPEN_ERROR = b"Chyba pri otevirani souboru talvex.dat"
READ_ERROR = b"Chyba pri cteni souboru talvex.dat"
LOADING = b"Nacitam ze souboru: talvex.dat\n\n\n"
RECORDS = 40


def catalogue(records=RECORDS):
    lines = [b"#Zkusebni hvezdy\r\n"]
    for n in range(1, records + 1):
        lines.append(b"%d.5 %d -%d.25 %d\r\n" % (n, n % 7, n % 5, n))
    return b"".join(lines)


def dense_catalogue_text(records=3000):
    """Stars all over the view, so that turning changes most of the picture."""
    lines = [b"#Husta pole\r\n"]
    for n in range(records):
        # A fixed, spread-out pattern (no randomness: every run the same).
        x = 0.5 + (n * 0.37) % 2.5
        y = ((n * 0.61803) % 1.0 - 0.5) * x
        z = ((n * 0.7548) % 1.0 - 0.5) * 0.6 * x
        lines.append(b"%.3f %.3f %.3f %d\r\n" % (x, y, z, n % 9))
    return b"".join(lines)


def report(records):
    return b"Nacteno: 2000 z %d hvezd" % records


# --- The program on a pseudo-terminal. ---------------------------------------

class Run:
    """One run of the program with its own pseudo-terminal."""

    def __init__(self, talvex, cwd, env, user=None, stdin_terminal=True, job_shell=False, shell=False,
                 own_terminal=True):
        self.master, self.slave = os.openpty()
        self.reading = threading.Event()  # cleared: nobody reads the terminal
        self.reading.set()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.output = bytearray()
        self.lock = threading.Lock()
        command = [talvex]
        if job_shell:
            command = [sys.executable, os.path.realpath(__file__), "--job-shell", talvex]
        if shell:
            # A shell that says how the program ended, as a prompt would.
            command = ["/bin/sh", "-c", '"$0"; echo "RC=$?"', talvex]
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                       "--clear-groups", "--"] + command
        self.process = subprocess.Popen(
            command, cwd=cwd, env=env,
            stdin=self.slave if stdin_terminal else subprocess.PIPE,
            stdout=self.slave, stderr=subprocess.PIPE,
            start_new_session=True,
            preexec_fn=self._take_terminal if own_terminal else None)
        self.errors = b""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self.error_reader.start()

    def _take_terminal(self):
        # The new session's controlling terminal is the pseudo-terminal.
        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)

    def _read(self):
        while True:
            if not self.reading.wait(0.1):
                continue
            try:
                ready, _, _ = select.select([self.master], [], [], 0.1)
                if not ready:
                    if self.process.poll() is not None and not self._pending():
                        return
                    continue
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def _pending(self):
        ready, _, _ = select.select([self.master], [], [], 0)
        return bool(ready)

    def _read_errors(self):
        self.errors = self.process.stderr.read()

    def text(self):
        with self.lock:
            return bytes(self.output)

    def wait_for(self, needle, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if needle in self.text():
                return True
            if self.process.poll() is not None:
                time.sleep(0.2)
                return needle in self.text()
            time.sleep(0.02)
        return False

    def type(self, data):
        os.write(self.master, data)

    def viewer(self):
        """The program's process (under the job shell, the shell's child)."""
        others = [p for p in session_members(self.process.pid) if p != self.process.pid]
        return others[0] if others else self.process.pid

    def ended_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def finish(self, seconds=20):
        self.reading.set()
        try:
            status = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        self.reader.join(timeout=5)
        self.error_reader.join(timeout=5)
        self.after = termios.tcgetattr(self.slave)
        left = session_members(self.process.pid)
        os.close(self.master)
        os.close(self.slave)
        return status, left


def session_members(sid):
    """Processes still in the program's session."""
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid and fields[0] != "Z":
            left.append(int(entry))
    return left


# Private modes a terminal starts with, and what the program may change.
MODES_AT_START = {"1049": "l", "25": "h", "7": "h", "1000": "l", "1002": "l",
                  "1003": "l", "1006": "l", "2026": "l", "1": "l"}


def main_screen_text(output):
    """What was written to the normal screen: the alternate screen's content
    and every control sequence left out."""
    text = re.sub(rb"\x1b\[\?1049h.*?(\x1b\[\?1049l|$)", b"", output, flags=re.S)
    return re.sub(rb"\x1b\[[0-9;?<>=]*[ -/]*[@-~]", b"", text)


def modes_left_changed(output):
    state = dict(MODES_AT_START)
    for numbers, final in re.findall(rb"\x1b\[\?([0-9;]+)([hl])", output):
        for n in numbers.decode().split(";"):
            state[n] = final.decode()
    return sorted(n for n in state if state[n] != MODES_AT_START.get(n, state[n]))


def output_waiting(run):
    """Bytes the program wrote that the terminal's reader has not read."""
    return struct.unpack("i", fcntl.ioctl(run.master, termios.FIONREAD, b"\0\0\0\0"))[0]


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def wait_state(pid, stopped, seconds=5):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if (process_state(pid) == "T") == stopped:
            return True
        time.sleep(0.01)
    return False


class Wiggle:
    """Moves the terminal's mouse to and fro, so that every frame turns the
    view and changes most of the picture."""

    def __init__(self, run):
        self.run = run
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._move, daemon=True)

    def _move(self):
        n = 0
        while not self.done.wait(0.02):
            n += 1
            try:
                self.run.type(b"\x1b[<35;%d;20M" % (60 + (n % 2) * 4))
            except OSError:
                return

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()


class ScreenModel:
    """Just enough of a terminal for what the terminal display writes: cursor
    moves, erase, colours, characters; each cell's character and colours."""

    def __init__(self, columns=120, rows=40):
        self.columns, self.rows = columns, rows
        self.row = self.column = 0
        self.fg = self.bg = b""
        self.cells = {}

    def run(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1b and data[i + 1:i + 2] == b"[":
                j = i + 2
                while j < len(data) and 0x30 <= data[j] <= 0x3f:
                    j += 1
                self._control(data[i + 2:j], data[j:j + 1])
                i = j + 1
                continue
            if b == 0x1b:
                i += 2
                continue
            if b == 0x0d:
                self.column = 0
            elif b == 0x0a:
                self.row = min(self.row + 1, self.rows - 1)
            elif b >= 0x20:
                width = 3 if b >= 0xe0 else 2 if b >= 0xc0 else 1
                glyph = data[i:i + width]
                # A blank shows no foreground colour.
                self.cells[(self.row, self.column)] = (glyph, self.fg if glyph != b" " else b"",
                                                       self.bg)
                self.column = min(self.column + 1, self.columns - 1)
                i += width
                continue
            i += 1  # other controls (CAN) change no cell

    def _control(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(b";")] if params else []
        if final == b"H":
            self.row = (numbers[0] if numbers and numbers[0] else 1) - 1
            self.column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
        elif final == b"C":
            self.column = min(self.column + (numbers[0] if numbers and numbers[0] else 1),
                              self.columns - 1)
        elif final == b"J" and params == b"2":
            self.cells = {(r, c): (b" ", b"", self.bg)
                          for r in range(self.rows) for c in range(self.columns)}
        elif final == b"m":
            if params.startswith(b"38"):
                self.fg = params
            elif params.startswith(b"48"):
                self.bg = params
            elif params in (b"", b"0"):
                self.fg = self.bg = b""


def picture(output):
    """The cells the flight shows, from its first screen set-up on."""
    model = ScreenModel()
    model.run(output[output.find(b"\x1b[?1049h"):])
    return model.cells


# --- The virtual X server and closing a window as a window manager does. -----

class VirtualScreen:
    def __init__(self):
        self.process = None
        self.display = None
        if not shutil.which("Xvfb"):
            self.why = "Xvfb is not installed (scripts/deps.sh installs it)"
            return
        read_end, write_end = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_end)
        # Xvfb writes its number and then a line end when it is ready, and
        # gives up if the pipe is closed before the line end.
        said = b""
        end = time.monotonic() + 15
        while not said.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                piece = os.read(read_end, 32)
                if not piece:
                    break
                said += piece
        number = said.decode().strip()
        os.close(read_end)
        if number.isdigit():
            self.display = ":" + number
        else:
            self.why = "Xvfb did not start"
            self.stop()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait()

    def state(self):
        """What a client finds on the display, for a report."""
        alive = self.process is not None and self.process.poll() is None
        try:
            r = subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True, timeout=10)
            answer = "answers" if r.returncode == 0 else r.stderr.decode(errors="replace").strip()
        except (OSError, subprocess.TimeoutExpired) as e:
            answer = str(e)
        self.log.seek(0)
        log = self.log.read()[-400:].decode(errors="replace")
        return "Xvfb %s (%s), %s; it said: %s" % ("running" if alive else "gone",
                                                   self.process.returncode, answer, log)

    def window(self, seconds=15):
        try:
            out = subprocess.run(["xdotool", "search", "--sync", "--name", "^talvex"],
                                 env=dict(os.environ, DISPLAY=self.display),
                                 capture_output=True, timeout=seconds).stdout.split()
        except subprocess.TimeoutExpired:
            return None
        return int(out[0]) if out else None

    def has_window(self):
        out = subprocess.run(["xdotool", "search", "--name", "^talvex"],
                             env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, timeout=10).stdout.split()
        return bool(out)

    def close(self, window):
        """Sends WM_DELETE_WINDOW, what a close button sends."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x.XOpenDisplay(self.display.encode())
        if not dpy:
            return False
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        sent = x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x.XFlush(dpy)
        x.XCloseDisplay(dpy)
        return bool(sent)


# --- The ways out. -------------------------------------------------------------

def to_the_flight(run, ctx):
    """Passes the key wait and waits until the flight shows."""
    if not run.wait_for(CREDIT):
        return "the load report did not come"
    run.type(b"x")
    if ctx["display"] in ("terminal", "job shell", "shell"):
        return None if run.wait_for(b"\x1b[?1049h") else "the flight did not show in the terminal"
    window = ctx["screen"].window()
    if window is None:
        return "no window opened on %s (%s)" % (ctx["screen"].display, ctx["screen"].state())
    ctx["window"] = window
    time.sleep(0.3)  # a few frames
    return None


def esc(run, ctx):
    return to_the_flight(run, ctx) or run.type(b"\x1b")


def ctrl_c_at_the_key_wait(run, ctx):
    if not run.wait_for(CREDIT):
        return "the load report did not come"
    run.type(b"\x03")


def ctrl_c_in_the_flight(run, ctx):
    return to_the_flight(run, ctx) or run.type(b"\x03")


def signal_in_the_flight(sig):
    def act(run, ctx):
        return to_the_flight(run, ctx) or os.kill(run.process.pid, sig)
    return act


def close_the_window(run, ctx):
    problem = to_the_flight(run, ctx)
    if problem:
        return problem
    if not ctx["screen"].close(ctx["window"]):
        return "the close message could not be sent"


def signal_on_a_stalled_terminal(sig, drains):
    """The terminal's reader stops while the view turns; then the signal (or
    Esc, None). The
    program must end at once. With a reader that comes back 0.1 s later the
    terminal is restored by the program itself; with one that stays away the
    settings are restored at once, and the screen's text once it is back."""
    def act(run, ctx):
        problem = to_the_flight(run, ctx)
        if problem:
            return problem
        with Wiggle(run):
            time.sleep(0.3)
            run.reading.clear()
            time.sleep(1.0)
        # (The mouse is still from here on: once the settings are back, the
        # terminal would echo its reports.)
        if output_waiting(run) < 4000:
            run.reading.set()
            return "the terminal's output never stalled (%d bytes waiting)" % output_waiting(run)
        if sig is None:
            run.type(b"\x1b")
        elif sig == signal.SIGINT:
            run.type(b"\x03")
        else:
            os.kill(run.process.pid, sig)
        if drains:
            time.sleep(0.1)
            run.reading.set()
        ended = run.ended_within(2.0)
        if not ended:
            run.reading.set()
            return "still running 2 s after the %s, on a terminal that takes no output" % (
                "Esc" if sig is None else "signal")
        if not drains:
            if termios.tcgetattr(run.slave) != run.before:
                run.reading.set()
                return "the settings were not restored on the stalled terminal"
            # What sets the screen back comes once the reader is back.
            run.reading.set()
            end = time.monotonic() + 3
            while time.monotonic() < end and (modes_left_changed(run.text()) or
                                              not main_screen_text(run.text()).endswith(b"\r\n")):
                time.sleep(0.02)
    return act


def stall_and_drain(run, ctx):
    """Frames the stalled terminal could not take were dropped; once it
    drains, the picture must be what a full redraw shows (SIGCONT redraws
    everything), not one the program only believes it sent."""
    problem = to_the_flight(run, ctx)
    if problem:
        return problem
    with Wiggle(run):
        time.sleep(0.3)
        run.reading.clear()
        time.sleep(1.0)
        stalled = output_waiting(run)
        run.reading.set()
        time.sleep(0.5)
    if stalled < 4000:
        return "the terminal's output never stalled (%d bytes waiting)" % stalled
    time.sleep(0.5)  # nothing moves now: the picture stays
    shown = picture(run.text())
    mark = len(run.text())
    os.kill(run.process.pid, signal.SIGCONT)
    end = time.monotonic() + 5
    while run.text().rfind(b"\x1b[2J") < mark:
        if time.monotonic() > end:
            return "SIGCONT did not redraw the screen"
        time.sleep(0.02)
    time.sleep(0.5)
    redrawn = picture(run.text())
    differ = [cell for cell in redrawn if redrawn[cell] != shown.get(cell)]
    if differ:
        return "%d cells differ from a full redraw after the stall, first at %s: %r, redrawn %r" % (
            len(differ), differ[0], shown.get(differ[0]), redrawn[differ[0]])
    run.type(b"\x1b")


def esc_after_a_large_paste(run, ctx):
    problem = to_the_flight(run, ctx)
    if problem:
        return problem
    paste = b"x" * 300000

    def write():
        for at in range(0, len(paste), 4096):
            try:
                run.type(paste[at:at + 4096])
            except OSError:
                return

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    writer.join(timeout=4)
    if writer.is_alive():
        return "a 300 kB paste was not taken in within 4 s"
    time.sleep(0.2)
    run.type(b"\x1b")
    if not run.ended_within(2.0):
        return "Esc after the paste did not end the flight within 2 s"


def stop_and_fg(how):
    """Ctrl+Z (SIGTSTP, which the program handles) or SIGSTOP (which no
    program can catch); the job shell takes the terminal back with its own
    settings, and half a second later continues the program in the
    foreground. The program must take raw mode and the screen again."""
    def act(run, ctx):
        problem = to_the_flight(run, ctx)
        if problem:
            return problem
        viewer = run.viewer()
        mark = len(run.text())
        if how == "tstp":
            run.type(b"\x1a")
        else:
            os.kill(viewer, signal.SIGSTOP)
        if not wait_state(viewer, True):
            return "the program did not stop"
        if not wait_state(viewer, False):
            return "the job shell did not continue the program"
        time.sleep(0.5)
        lflag = termios.tcgetattr(run.slave)[3]
        if lflag & (termios.ICANON | termios.ECHO):
            return "the terminal is in cooked mode after fg (line editing or echo on)"
        again = run.text()[mark:]
        if b"\x1b[?1049h" not in again or b"\x1b[2J" not in again:
            return "the screen was not set up and drawn again after fg"
        run.type(b"\x1b")
    return act


def with_piped_keys(end, pipe_ends):
    """Standard input is a pipe that passes the key wait (and ends, or goes
    on): the keys typed on the terminal the flight is shown on must reach
    it, with the terminal in raw mode (nothing echoed onto the picture) and
    mouse reports asked for; then Esc or a signal."""
    def act(run, ctx):
        run.process.stdin.write(b"x")
        run.process.stdin.flush()
        if pipe_ends:
            run.process.stdin.close()
        if not run.wait_for(b"\x1b[?1049h"):
            return "the flight did not show in the terminal"
        if termios.tcgetattr(run.slave)[3] & (termios.ICANON | termios.ECHO):
            return "the terminal is not in raw mode in the flight (line editing or echo on)"
        # (Once the terminal was asked what it can show.)
        if not run.wait_for(b"\x1b[?1003h", 3):
            return "no mouse reports asked for"
        if end == "esc":
            run.type(b"\x1b")
        else:
            os.kill(run.process.pid, end)
    return act


def piped_keys_alone(run, ctx):
    """Keys piped in, and the terminal the flight is shown on is not the
    program's own (it has no controlling terminal): it cannot read that
    terminal's keys, says so in one line, and the piped Esc ends the flight."""
    run.process.stdin.write(b"x\x1b")
    run.process.stdin.close()
    if not run.wait_for(b"\x1b[?1049h"):
        return "the flight did not show in the terminal"
    if not run.ended_within(5.0):
        return "the piped Esc did not end the flight"
    run.error_reader.join(timeout=5)
    lines = run.errors.splitlines()
    if len(lines) != 1 or not lines[0].startswith(b"talvex: ") or b"piped keys" not in lines[0]:
        return "standard error does not say in one line that only the piped keys count: %r" % run.errors


def stall_the_terminal(run):
    """The terminal's reader stops while the view turns; empty when the
    program's output stalled."""
    with Wiggle(run):
        time.sleep(0.3)
        run.reading.clear()
        time.sleep(1.0)
    if output_waiting(run) < 4000:
        run.reading.set()
        return "the terminal's output never stalled (%d bytes waiting)" % output_waiting(run)
    return ""


def working_directory(pid):
    try:
        return os.readlink("/proc/%d/cwd" % pid)
    except OSError:
        return None


def wait_gone(pid, seconds):
    end = time.monotonic() + seconds
    while process_state(pid) not in (None, "Z"):
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


def shell_after_a_stalled_exit(run, ctx):
    """Esc on a stalled terminal, the program run by a shell that writes a
    line once it has ended. When the reader is back, the text that sets the
    screen back must have come whole before the shell's line (a cut escape
    sequence would eat a character, and the line land on the alternate
    screen the text then leaves)."""
    problem = to_the_flight(run, ctx) or stall_the_terminal(run)
    if problem:
        return problem
    viewer = run.viewer()
    run.type(b"\x1b")
    if not wait_gone(viewer, 2.0):
        run.reading.set()
        return "still running 2 s after Esc, on a terminal that takes no output"
    time.sleep(0.5)  # the shell writes its line meanwhile
    run.reading.set()
    if not run.wait_for(b"RC=1"):
        return "the shell did not say RC=1"
    text = run.text()
    if text.rfind(b"RC=1") < text.rfind(b"\x1b[?1049l"):
        return "the shell's line came before the screen was set back: ...%r" % text[-160:]


def output_stopped_at_the_exit(run, ctx):
    """The terminal's output stopped (as Ctrl+S, XOFF, stops it), then Esc:
    the program ends at once, leaving the text that sets the screen back to
    a helper, which must not keep the program's working directory busy (a
    file system could not be unmounted while it waits). Output on again: the
    screen is set back."""
    problem = to_the_flight(run, ctx)
    if problem:
        return problem
    # (The reader waits meanwhile, rather than end with the program.)
    run.reading.clear()
    termios.tcflow(run.slave, termios.TCOOFF)
    run.type(b"\x1b")
    ended = run.ended_within(2.0)
    time.sleep(0.2)
    busy = [pid for pid in os.listdir("/proc") if pid.isdigit() and
            working_directory(int(pid)) == os.path.realpath(ctx["scratch"])]
    termios.tcflow(run.slave, termios.TCOON)
    run.reading.set()
    if not ended:
        return "still running 2 s after Esc, on a terminal whose output is stopped"
    if busy:
        return "processes left in the program's working directory: %s" % busy
    end = time.monotonic() + 3
    while time.monotonic() < end and modes_left_changed(run.text()):
        time.sleep(0.02)


def x_server_lost(run, ctx):
    """The X server goes away mid-flight (killed): the program cannot go on,
    and must say so in one line and end with status 2, a failure, not the 1
    of a normal end; the terminal as it was."""
    problem = to_the_flight(run, ctx)
    if problem:
        return problem
    ctx["screen"].process.kill()
    if not run.ended_within(5.0):
        return "still running 5 s after the X server went away"
    run.error_reader.join(timeout=5)
    lines = run.errors.splitlines()
    if len(lines) != 1 or not lines[0].startswith(b"talvex: ") or b"X server" not in lines[0]:
        return "standard error is not one line that says the X server went away: %r" % run.errors


def nothing(run, ctx):
    return None


def fifo_writer(path, parts, pause):
    """Writes the catalogue into the FIFO in pieces, then goes away."""
    def write():
        fd = os.open(path, os.O_WRONLY)
        for p in parts:
            os.write(fd, p)
            time.sleep(pause)
        os.close(fd)
    threading.Thread(target=write, daemon=True).start()


def cut_off_catalogue(scratch):
    # Pieces that cut numbers, records and line ends apart; the writer stops
    # half-way through record 31.
    whole = catalogue(30) + b"31.5 3 -1"
    os.mkfifo(os.path.join(scratch, "talvex.dat"))
    fifo_writer(os.path.join(scratch, "talvex.dat"),
                [whole[i:i + 37] for i in range(0, len(whole), 37)], 0.01)


def unreadable_catalogue(scratch):
    path = os.path.join(scratch, "talvex.dat")
    with open(path, "wb") as f:
        f.write(catalogue())
    os.chmod(path, 0)


def catalogue_directory(scratch):
    os.mkdir(os.path.join(scratch, "talvex.dat"))


def failing_catalogue(scratch):
    # Reading the program's own memory from address 0 fails with EIO.
    os.symlink("/proc/self/mem", os.path.join(scratch, "talvex.dat"))


def dense_catalogue(scratch):
    with open(os.path.join(scratch, "talvex.dat"), "wb") as f:
        f.write(dense_catalogue_text())


def good_catalogue(scratch):
    with open(os.path.join(scratch, "talvex.dat"), "wb") as f:
        f.write(catalogue())


# name, display (terminal, window or none), catalogue, action, status, console
CASES = [
    ("esc_in_the_terminal_flight", "terminal", good_catalogue, esc, 1, report(RECORDS)),
    ("ctrl_c_at_the_key_wait", "terminal", good_catalogue, ctrl_c_at_the_key_wait, -signal.SIGINT,
     report(RECORDS)),
    ("ctrl_c_in_the_terminal_flight", "terminal", good_catalogue, ctrl_c_in_the_flight,
     -signal.SIGINT, report(RECORDS)),
    ("sigterm_in_the_terminal_flight", "terminal", good_catalogue, signal_in_the_flight(signal.SIGTERM),
     -signal.SIGTERM, report(RECORDS)),
    ("sighup_in_the_terminal_flight", "terminal", good_catalogue, signal_in_the_flight(signal.SIGHUP),
     -signal.SIGHUP, report(RECORDS)),
    ("esc_in_the_window_flight", "window", good_catalogue, esc, 1, report(RECORDS)),
    ("ctrl_c_in_the_window_flight", "window", good_catalogue, ctrl_c_in_the_flight, -signal.SIGINT,
     report(RECORDS)),
    ("sigterm_in_the_window_flight", "window", good_catalogue, signal_in_the_flight(signal.SIGTERM),
     -signal.SIGTERM, report(RECORDS)),
    ("sighup_in_the_window_flight", "window", good_catalogue, signal_in_the_flight(signal.SIGHUP),
     -signal.SIGHUP, report(RECORDS)),
    ("window_closed", "window", good_catalogue, close_the_window, 1, report(RECORDS)),
    ("x_server_lost", "own window", good_catalogue, x_server_lost, 2, report(RECORDS)),
    ("sigterm_on_a_stalled_terminal", "terminal", dense_catalogue,
     signal_on_a_stalled_terminal(signal.SIGTERM, False), -signal.SIGTERM, report(3000)),
    ("ctrl_c_on_a_stalled_terminal", "terminal", dense_catalogue,
     signal_on_a_stalled_terminal(signal.SIGINT, False), -signal.SIGINT, report(3000)),
    ("sighup_on_a_stalled_terminal", "terminal", dense_catalogue,
     signal_on_a_stalled_terminal(signal.SIGHUP, False), -signal.SIGHUP, report(3000)),
    ("esc_on_a_stalled_terminal", "terminal", dense_catalogue,
     signal_on_a_stalled_terminal(None, False), 1, report(3000)),
    ("sigterm_on_a_terminal_that_drains_soon", "terminal", dense_catalogue,
     signal_on_a_stalled_terminal(signal.SIGTERM, True), -signal.SIGTERM, report(3000)),
    ("terminal_stalls_then_drains", "terminal", dense_catalogue, stall_and_drain, 1, report(3000)),
    ("esc_after_a_large_paste", "terminal", good_catalogue, esc_after_a_large_paste, 1,
     report(RECORDS)),
    ("ctrl_z_then_fg", "job shell", good_catalogue, stop_and_fg("tstp"), 1, report(RECORDS)),
    ("sigstop_then_fg", "job shell", good_catalogue, stop_and_fg("stop"), 1, report(RECORDS)),
    ("shell_after_a_stalled_exit", "shell", dense_catalogue, shell_after_a_stalled_exit, 0, report(3000)),
    ("output_stopped_at_the_exit", "terminal", good_catalogue, output_stopped_at_the_exit, 1,
     report(RECORDS)),
    ("esc_with_keys_piped_in", "piped keys", good_catalogue, with_piped_keys("esc", True), 1,
     report(RECORDS)),
    ("esc_while_the_piped_keys_last", "piped keys", good_catalogue, with_piped_keys("esc", False), 1,
     report(RECORDS)),
    ("sigterm_with_keys_piped_in", "piped keys", good_catalogue, with_piped_keys(signal.SIGTERM, True),
     -signal.SIGTERM, report(RECORDS)),
    ("piped_keys_on_a_terminal_not_its_own", "piped keys, not its terminal", good_catalogue,
     piped_keys_alone, 1, report(RECORDS)),
    ("catalogue_is_a_directory", "terminal", catalogue_directory, nothing, 0, LOADING + OPEN_ERROR),
    ("catalogue_unreadable", "terminal", unreadable_catalogue, nothing, 0, LOADING + OPEN_ERROR),
    ("catalogue_cut_off_while_read", "terminal", cut_off_catalogue, esc, 1, report(30)),
    ("catalogue_read_fails", "terminal", failing_catalogue, nothing, 0, LOADING + b"\n" + READ_ERROR),
]


def environment(display, screen):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TALVEX_DISPLAY", "TALVEX_RECORD")}
    env["TERM"] = "xterm-256color"
    if display in ("terminal", "job shell", "shell", "piped keys", "piped keys, not its terminal"):
        env["TALVEX_DISPLAY"] = "terminal"
    elif display in ("window", "own window"):
        env["TALVEX_DISPLAY"] = "window"
        env["DISPLAY"] = screen.display
        env["SDL_VIDEODRIVER"] = "x11"
        # No desktop session bus: libdbus would try to start one through the
        # X display, and loses memory when that fails.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/talvex-test-bus"
    return env


def run_case(talvex, case, screen):
    name, display, make_catalogue, act, want_status, want_text = case
    scratch = tempfile.mkdtemp(prefix="talvex-waysout-")
    own_screen = None
    if display == "own window":
        # An X server of the case's own, which the case may stop.
        own_screen = screen = VirtualScreen()
        if screen.display is None:
            return "fail", screen.why
    try:
        user = None
        if make_catalogue is unreadable_catalogue and os.geteuid() == 0:
            # root reads a file of mode 000 all the same: run as nobody.
            if not shutil.which("setpriv"):
                return "skip", "setpriv is missing, and root can read a file of mode 000"
            user = pwd.getpwnam("nobody")
            os.chmod(scratch, 0o755)
            # The build directory may be closed to others: nobody runs a copy.
            copy = os.path.join(scratch, "talvex")
            shutil.copy(talvex, copy)
            os.chmod(copy, 0o755)
            talvex = copy
        make_catalogue(scratch)
        ctx = {"display": display, "screen": screen, "scratch": scratch}
        run = Run(talvex, scratch, environment(display, screen), user,
                  stdin_terminal=not display.startswith("piped keys"), job_shell=display == "job shell",
                  shell=display == "shell", own_terminal=display != "piped keys, not its terminal")
        problem = act(run, ctx)
        status, left = run.finish()
        problems = [problem] if problem else []
        if status is None:
            problems.append("did not end within 20 s (killed)")
        elif status != want_status:
            problems.append("exit status %s, expected %s" % (status, want_status))
        if left:
            problems.append("processes of its session still there: %s" % left)
        if display == "window" and "window" in ctx and screen.has_window():
            problems.append("the window is still there")
        if run.before != run.after:
            problems.append("the terminal settings differ (stty -g before and after)")
        changed = modes_left_changed(run.text())
        if changed:
            problems.append("screen modes left changed: %s" % ", ".join(changed))
        console = run.text().replace(b"\r\n", b"\n")  # the terminal's own line ends
        if want_text not in console:
            problems.append("%r not shown" % want_text)
        # The program leaves its last line open; the host ends it, so that the
        # shell's prompt starts on a line of its own.
        if want_text.startswith(LOADING) and not console.endswith(want_text + b"\n"):
            problems.append("the console does not end with %r and a line end" %
                            want_text[len(LOADING):])
        if not main_screen_text(run.text()).endswith(b"\r\n"):
            problems.append("the last line is left open: the screen ends with %r" %
                            main_screen_text(run.text())[-40:])
        if problems:
            tail = run.text()[-300:]
            return "fail", "; ".join(problems) + "\n     output ends: %r\n     stderr: %r" % (
                tail, run.errors[-300:])
        return "ok", "status %s, terminal as it was" % status
    finally:
        if own_screen:
            own_screen.stop()
        subprocess.run(["chmod", "-R", "u+rwx", scratch], stderr=subprocess.DEVNULL)
        shutil.rmtree(scratch, ignore_errors=True)


def no_display_no_terminal(talvex):
    """Neither a window nor a terminal to fly in: one clear line, status 2."""
    scratch = tempfile.mkdtemp(prefix="talvex-waysout-")
    try:
        good_catalogue(scratch)
        env = environment("none", None)
        env["SDL_VIDEODRIVER"] = "x11"
        p = subprocess.Popen([talvex], cwd=scratch, env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = p.communicate(b"x\x1b", timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
        lines = err.splitlines()
        left = session_members(p.pid)
        # Piped output is left exactly as the program wrote it: the credit
        # line without a line end.
        if p.returncode == 2 and len(lines) == 1 and lines[0].startswith(b"talvex: ") and \
                report(RECORDS) in out and out.endswith(CREDIT) and not left:
            return "ok", "status 2, %s" % lines[0].decode(errors="replace")
        return "fail", "status %s, stderr %r, left %s" % (p.returncode, err, left)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def job_shell(command):
    """A shell's job control, for one job: the program in a process group of
    its own in the terminal's foreground; when it stops, the terminal back to
    the shell with the shell's settings; half a second later `fg`. Ends as the
    program ended."""
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    settings = termios.tcgetattr(0)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.execv(command[0], command)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass  # the child was first
    os.tcsetpgrp(0, pid)
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            break
        termios.tcsetattr(0, termios.TCSADRAIN, settings)
        os.tcsetpgrp(0, os.getpgrp())
        time.sleep(0.5)
        os.tcsetpgrp(0, pid)
        os.killpg(pid, signal.SIGCONT)
    if os.WIFSIGNALED(status):
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(status))
    return os.WEXITSTATUS(status)


SKIPPED = 77


def case_names():
    return [case[0] for case in CASES] + ["no_display_no_terminal"]


def main():
    if sys.argv[1] == "--job-shell":
        return job_shell(sys.argv[2:])
    if sys.argv[1] == "--list":
        print("\n".join(case_names()))
        return 0
    talvex = os.path.realpath(sys.argv[1])
    wanted = set(sys.argv[2:])
    unknown = wanted - set(case_names())
    if unknown:
        print("no such case: %s" % ", ".join(sorted(unknown)), file=sys.stderr)
        return 2
    cases = [case for case in CASES if not wanted or case[0] in wanted]
    # The virtual X server, only when a case flies in a window on it.
    screen = VirtualScreen() if any(case[1] == "window" for case in cases) else None
    failures = passes = skips = 0
    try:
        results = []
        for case in cases:
            if case[1] == "window" and screen.display is None:
                results.append((case[0], "fail", screen.why))
            else:
                try:
                    results.append((case[0],) + run_case(talvex, case, screen))
                except (OSError, subprocess.SubprocessError) as e:
                    results.append((case[0], "fail", "could not run: %s" % e))
            print("%-4s %s: %s" % (results[-1][1], results[-1][0], results[-1][2]), flush=True)
        if not wanted or "no_display_no_terminal" in wanted:
            outcome = no_display_no_terminal(talvex)
            results.append(("no_display_no_terminal",) + outcome)
            print("%-4s %s: %s" % (outcome[0], "no_display_no_terminal", outcome[1]), flush=True)
        for name, outcome, why in results:
            if outcome == "fail":
                failures += 1
            elif outcome == "ok":
                passes += 1
            else:
                skips += 1
    finally:
        if screen:
            screen.stop()
    print("%d passed, %d failed" % (passes, failures))
    if failures:
        return 1
    return SKIPPED if skips and not passes else 0


if __name__ == "__main__":
    sys.exit(main())
