#!/usr/bin/env python3
"""The converter reading a large TAP result: its rate and peak memory.

usage: bench/katalog_tap_bench.py [TALVEX-KATALOG] [ROWS]

A service on 127.0.0.1 of this script's own answers the synchronous query
with ROWS rows (default 5,000,000) in Gaia's layout, made as they are sent;
the converter reads them with the defaults (--sync, the 16001 nearest) and
the script prints the time, the rate and the converter's peak memory
(getrusage of the child), against the goal that memory stays flat (under 32 MB): the
result is streamed, not held.
"""
import http.server
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

KATALOG = sys.argv[1] if len(sys.argv) > 1 else "build/talvex-katalog"
ROWS = int(sys.argv[2]) if len(sys.argv) > 2 else 5_000_000
BLOCK = 10_000


def block(first):
    lines = []
    for i in range(first, first + BLOCK):
        parallax = 0.5 + (i * 7919 % 100_000) / 1000
        lines.append(f"{i},{i % 360}.25,{i % 179 - 89}.5,{parallax:.3f},{5 + i % 50}.0,"
                     f"{10 + i % 9}.25\r\n")
    return "".join(lines).encode()


class Result(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Type", "text/csv")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()

        def chunk(data):
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

        chunk(b"source_id,ra,dec,parallax,parallax_over_error,phot_g_mean_mag\r\n")
        for first in range(0, ROWS, BLOCK):
            chunk(block(first))
        self.wfile.write(b"0\r\n\r\n")

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Result)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/tap"
    with tempfile.TemporaryDirectory() as tmp:
        began = time.monotonic()
        run = subprocess.run([KATALOG, "--tap", url, "--sync", "-o", os.path.join(tmp, "t.dat")],
                             capture_output=True, text=True, timeout=1800)
        seconds = time.monotonic() - began
    server.shutdown()
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print(run.stdout.strip() or run.stderr.strip())
    print(f"{ROWS} rows in {seconds:.2f} s: {ROWS / seconds / 1e6:.2f} M rows/s "
          "(the service of this script, in Python, sets the pace)")
    print(f"peak memory of the converter: {peak_mb:.1f} MB (goal: flat whatever ROWS, under 32 MB; -i of a small file takes about 14)")
    return 0 if run.returncode == 0 and peak_mb < 32 else 1


if __name__ == "__main__":
    sys.exit(main())
