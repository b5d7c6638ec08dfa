#!/usr/bin/python3
"""The progress line of talvex-katalog: on a terminal (a pseudo-terminal as
standard error) it shows while the input is read, no more than four times a
second, and is cleared at the end; on a pipe none is written.

    progress_line.py TALVEX-KATALOG

The input is a FIFO fed for about 1.5 s, so the conversion lasts that long.
"""
import os
import pty
import re
import subprocess
import sys
import tempfile
import threading
import time

katalog = sys.argv[1]


def feed(fifo, seconds=1.5, steps=15):
    with open(fifo, 'w') as f:
        f.write('ra,dec,dist,mag\n')
        for step in range(steps):
            for i in range(2000):
                n = step * 2000 + i
                f.write(f'{n % 24}.5,{n % 90}.25,{1 + n % 50},{(n % 900) / 100}\n')
            f.flush()
            time.sleep(seconds / steps)


def convert(stderr_on_terminal):
    with tempfile.TemporaryDirectory() as scratch:
        fifo = os.path.join(scratch, 'in.csv')
        os.mkfifo(fifo)
        feeder = threading.Thread(target=feed, args=(fifo,))
        feeder.start()
        start = time.monotonic()
        if stderr_on_terminal:
            master, slave = pty.openpty()
            proc = subprocess.Popen([katalog, '-i', fifo, '-o', os.path.join(scratch, 'out.dat')],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=slave)
            os.close(slave)
            err = b''
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO once the converter has closed its end
                    break
                if not chunk:
                    break
                err += chunk
            os.close(master)
            out = proc.stdout.read()
            proc.wait()
        else:
            proc = subprocess.run([katalog, '-i', fifo, '-o', os.path.join(scratch, 'out.dat')],
                                  stdin=subprocess.DEVNULL, capture_output=True)
            out, err = proc.stdout, proc.stderr
        seconds = time.monotonic() - start
        feeder.join()
        return proc.returncode, out.decode(), err.decode('utf-8', 'replace'), seconds


def fail(what):
    print('FAIL:', what)
    sys.exit(1)


status, out, err, seconds = convert(True)
if status != 0:
    fail(f'status {status} on a terminal: {err!r}')
if 'read 30000 stars' not in out:
    fail(f'no report on standard output: {out!r}')
updates = re.findall(r'\rtalvex-katalog: ([0-9.]+) MB, (\d+) of 1 file, (\d+) MB/s\x1b\[K', err)
if not updates:
    fail(f'no progress line on the terminal: {err!r}')
if len(updates) > 4 * seconds + 1:
    fail(f'{len(updates)} progress lines in {seconds:.2f} s: more than four a second')
sizes = [float(u[0]) for u in updates]
if sizes != sorted(sizes) or sizes[-1] <= 0:
    fail(f'the bytes read do not grow: {sizes}')
# 30000 stars make the flight's 16001 records, of which the viewer shows
# every eighth: said once the line is cleared.
note = ('talvex-katalog: note: the viewer will show 1999 of the 16001 stars written '
        '(it takes records 9, 17, 25, ..., at most 1999)')
if not err.replace('\r\n', '\n').endswith('\r\x1b[K' + note + '\n'):
    fail(f'the line is not cleared at the end before the note: {err[-200:]!r}')
print(f'terminal: {len(updates)} progress lines in {seconds:.2f} s, '
      f'{sizes[0]} to {sizes[-1]} MB, cleared at the end')

status, out, err, seconds = convert(False)
if status != 0 or 'read 30000 stars' not in out:
    fail(f'status {status} on a pipe: {out!r} {err!r}')
if err != note + '\n':
    fail(f'standard error on a pipe holds more than the note: {err!r}')
print(f'pipe: nothing but the note on standard error in {seconds:.2f} s')
