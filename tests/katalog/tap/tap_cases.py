#!/usr/bin/env python3
"""talvex-katalog as a TAP client, one case a run.

usage: tap_cases.py CASE KATALOG [SERVER_DIR]

The cases marked "dachs" ask the DaCHS service that tap_server.sh started in
SERVER_DIR (its address in SERVER_DIR/url, its rows in
SERVER_DIR/gaia_source.csv); the others ask a small HTTP server of their own
on 127.0.0.1 that answers as a broken service would. Each case prints what it
checked and exits 0 when all held, 1 otherwise.
"""
import csv
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

KATALOG = ""
SERVER_DIR = ""
RUN_SECONDS = 60
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def service():
    with open(os.path.join(SERVER_DIR, "url")) as f:
        return f.read().strip()


def katalog(*args, output):
    return subprocess.run([KATALOG, *args, "-o", output], capture_output=True, text=True,
                          timeout=RUN_SECONDS, stdin=subprocess.DEVNULL)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("gave up waiting for " + what)


# The service's jobs, by id, as its job list tells them.
def job_ids():
    with urllib.request.urlopen(service() + "/async", timeout=10) as reply:
        text = reply.read().decode()
    ids = []
    for part in text.split('jobref id="')[1:]:
        ids.append(part.split('"', 1)[0])
    return ids


def job_phase(job):
    try:
        with urllib.request.urlopen(service() + "/async/" + job + "/phase", timeout=10) as reply:
            return reply.read().decode().strip()
    except urllib.error.HTTPError as e:
        return "HTTP %d" % e.code


def delete_job(job):
    request = urllib.request.Request(service() + "/async/" + job, method="DELETE")
    try:
        urllib.request.urlopen(request, timeout=10).read()
    except urllib.error.HTTPError:
        pass


# DaCHS leaves the database working on a deleted job's query; the slow
# queries of these cases are cancelled once they are done with.
def cancel_slow_queries():
    subprocess.run(["runuser", "-u", "postgres", "--", "psql", "-h",
                    os.path.join(SERVER_DIR, "sock"), "-d", "gavo", "-Atqc",
                    "SELECT pg_cancel_backend(pid) FROM pg_stat_activity "
                    "WHERE usename = 'untrusted' AND query LIKE '%AS c%' AND pid <> pg_backend_pid()"],
                   capture_output=True, timeout=30)


# A query that runs for minutes on the fixture (a triple cross join), its
# result column named so that its job can be told from the others.
def slow_query(tag):
    return (f"SELECT COUNT(*) AS n_{tag} FROM gaiadr3.gaia_source AS a, "
            "gaiadr3.gaia_source AS b, gaiadr3.gaia_source AS c")


def job_of_query(tag):
    for job in job_ids():
        try:
            with urllib.request.urlopen(service() + "/async/" + job, timeout=10) as reply:
                if f"n_{tag} " in reply.read().decode():
                    return job
        except urllib.error.HTTPError:
            pass
    return None


# The fixture's rows that a rule keeps, written as a CSV file in the order
# the query orders them.
def local_selection(path, keep, key, count):
    with open(os.path.join(SERVER_DIR, "gaia_source.csv"), newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    column = {name: i for i, name in enumerate(header)}

    def number(row, name):
        text = row[column[name]]
        return float(text) if text else None

    chosen = [r for r in body if keep(number(r, "parallax"), number(r, "parallax_over_error"),
                                      number(r, "phot_g_mean_mag"))]
    chosen.sort(key=lambda r: (key(number(r, "parallax"), number(r, "phot_g_mean_mag")),
                               int(r[column["source_id"]])))
    with open(path, "w") as f:
        f.write(",".join(header) + "\n")
        for r in chosen[:count]:
            f.write(",".join(r) + "\n")
    return min(count, len(chosen))


def case_default_query_is_the_local_selection(tmp):
    """--tap with the default query gives the bytes of -i on the rows the
    same rule selects from the fixture: nearest first (parallax > 10,
    parallax_over_error >= 5, a G magnitude) and, with --place sun, brightest
    first (any positive parallax)."""
    rules = [
        ("nearest", [], lambda p, q, g: p is not None and p > 10 and q is not None and q >= 5
         and g is not None, lambda p, g: -p),
        ("brightest", ["--place", "sun"], lambda p, q, g: p is not None and p > 0
         and q is not None and q >= 5 and g is not None, lambda p, g: g),
    ]
    for name, options, keep, key in rules:
        local_csv = os.path.join(tmp, name + ".csv")
        kept = local_selection(local_csv, keep, key, 400)
        check(kept == 400, f"{name}: the fixture has more than 400 such rows ({kept} kept)")
        common = ["-n", "400", "-t", "TAP test", *options]
        local = katalog("-i", local_csv, *common, output=os.path.join(tmp, name + "-local.dat"))
        tap = katalog("--tap", service(), *common, output=os.path.join(tmp, name + "-tap.dat"))
        check(local.returncode == 0 and tap.returncode == 0,
              f"{name}: both conversions succeed ({local.stderr.strip()} {tap.stderr.strip()})")
        if local.returncode == 0 and tap.returncode == 0:
            check(read_bytes(os.path.join(tmp, name + "-local.dat")) ==
                  read_bytes(os.path.join(tmp, name + "-tap.dat")),
                  f"{name}: --tap gives the bytes of -i on the locally selected rows")


def case_sync_async_and_parts_agree(tmp):
    """The synchronous and asynchronous ways, and the query split into 1, 3
    or 4 source_id ranges, give the same bytes (the title aside: -t)."""
    ways = [["--sync"], ["--async"], ["--parts", "1", "--async"], ["--parts", "3"],
            ["--parts", "4"]]
    before = set(job_ids())
    outputs = {}
    for way in ways:
        out = os.path.join(tmp, "_".join(way).replace("-", "") + ".dat")
        run = katalog("--tap", service(), "-n", "300", "-t", "TAP test", *way, output=out)
        check(run.returncode == 0, f"{' '.join(way)}: succeeds ({run.stderr.strip()})")
        if run.returncode == 0:
            outputs[" ".join(way)] = read_bytes(out)
    first = next(iter(outputs.values()), b"")
    check(len(outputs) == len(ways) and all(o == first for o in outputs.values()),
          "every way gives the same bytes")
    check(first.count(b"\r\n") > 300, "the catalogue holds the stars")
    # The jobs of cases run beside this one never complete.
    left = [j for j in set(job_ids()) - before if job_phase(j) == "COMPLETED"]
    check(not left, f"no job of these runs is left on the service ({left})")


# Each error: the options, what the message must say, and whether it needs
# the DaCHS service.
ERRORS = {
    "adql_syntax_error": (["--adql", "SELEC TOP 3 ra FROM gaiadr3.gaia_source", "--sync"],
                          "the TAP service refused the query: Field query: Could not parse"),
    "adql_syntax_error_async": (["--adql", "SELEC TOP 3 ra FROM gaiadr3.gaia_source", "--async"],
                                "the TAP service refused the query: Field query: Could not parse"),
    "unknown_column": (["--adql", "SELECT TOP 3 nosuch FROM gaiadr3.gaia_source"],
                       "column 'nosuch' could not be located"),
    "result_without_columns": (["--adql", "SELECT TOP 3 source_id, ra, dec FROM gaiadr3.gaia_source"],
                               "the result lacks the column(s) parallax, phot_g_mean_mag"),
    "unknown_table": (["--adql", "SELECT TOP 3 * FROM gaiadr9.gaia_source", "--sync"],
                      "the TAP service refused the query"),
}


def expect_failure(tmp, args, message, what):
    out = os.path.join(tmp, "kept.dat")
    with open(out, "wb") as f:
        f.write(b"an earlier catalogue\r\n")
    run = katalog(*args, output=out)
    check(run.returncode == 1, f"{what}: status 1 (got {run.returncode})")
    check(message in run.stderr, f"{what}: the message says \"{message}\" ({run.stderr.strip()})")
    check(read_bytes(out) == b"an earlier catalogue\r\n", f"{what}: the output is left as it was")
    check(os.listdir(tmp) == ["kept.dat"], f"{what}: no other file is left ({os.listdir(tmp)})")


def case_errors(tmp):
    """Each way a query fails has its own message, status 1, and the output
    is neither written nor replaced."""
    for name, (args, message) in ERRORS.items():
        with tempfile.TemporaryDirectory() as one:
            expect_failure(one, ["--tap", service(), *args], message, name)


def case_unreachable_port(tmp):
    """A port where nothing listens: a clear message, status 1."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()  # nothing listens there now
    for way in ["--sync", "--async"]:
        with tempfile.TemporaryDirectory() as one:
            expect_failure(one, ["--tap", f"http://127.0.0.1:{port}/tap", way],
                           f"http://127.0.0.1:{port}/tap/{way[2:]}: cannot connect", way)


def start_slow_job(tmp, tag):
    out = os.path.join(tmp, "slow.dat")
    process = subprocess.Popen([KATALOG, "--tap", service(), "--adql", slow_query(tag), "--async",
                                "-o", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, text=True,
                               # Ctrl+C reaches it as it reaches a command on a terminal.
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    job = wait_until(lambda: job_of_query(tag), 30, "the job to appear")
    wait_until(lambda: job_phase(job) == "EXECUTING", 30, "the job to execute")
    return process, job, out


def case_job_deleted_mid_run(tmp):
    """A job deleted on the service while the converter waits for it: a
    message saying so, status 1, no output."""
    process, job, out = start_slow_job(tmp, "deleted")
    try:
        delete_job(job)
        _, stderr = process.communicate(timeout=RUN_SECONDS)
    finally:
        process.kill()
        cancel_slow_queries()
    check(process.returncode == 1, f"status 1 (got {process.returncode})")
    check("the job is gone (HTTP 404" in stderr and "deleted on the service" in stderr,
          f"the message tells the job is gone ({stderr.strip()})")
    check(not os.path.exists(out), "no output")


def case_interrupt_deletes_job(tmp):
    """Ctrl+C while an asynchronous job runs: the converter deletes the job
    and ends with status 130, writing nothing."""
    process, job, out = start_slow_job(tmp, "interrupted")
    try:
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=RUN_SECONDS)
    finally:
        process.kill()
        cancel_slow_queries()
    check(process.returncode == 130, f"status 130 (got {process.returncode})")
    check("interrupted; nothing written (the TAP job was deleted)" in stderr,
          f"the message says so ({stderr.strip()})")
    check(job not in job_ids(), f"the job {job} is no longer on the service")
    check(not os.path.exists(out), "no output")


# A service that answers as a broken one would, for the cases below.
class BrokenService(http.server.BaseHTTPRequestHandler):
    answer = None  # (status, content type, body, declared length or None)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        status, content_type, body, length = BrokenService.answer
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length if length is not None else len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def log_message(self, *args):
        pass


HEADER = b"source_id,ra,dec,parallax,parallax_over_error,phot_g_mean_mag\r\n"
ROWS = b"".join(b"%d,10.5,20.25,%d.5,30.0,12.5\r\n" % (i, 20 + i) for i in range(50))
VOTABLE_ERROR = (b'<?xml version="1.0"?><VOTABLE><RESOURCE type="results">'
                 b'<INFO name="QUERY_STATUS" value="ERROR">Query too large &amp; slow</INFO>'
                 b'</RESOURCE></VOTABLE>')
BROKEN = {
    "cut_transfer": ((200, "text/csv", HEADER + ROWS, len(HEADER + ROWS) + 5000),
                     "the transfer was cut short"),
    "http_status": ((500, "text/xml", VOTABLE_ERROR, None),
                    "/sync: HTTP 500 Internal Server Error: Query too large & slow"),
    "error_document": ((200, "application/x-votable+xml", VOTABLE_ERROR, None),
                       "the TAP service refused the query: Query too large & slow"),
    "not_csv": ((200, "text/html", b"<html><body>maintenance</body></html>", None),
                "the reply is text/html, not the CSV result asked for"),
    "empty_result": ((200, "text/csv", b"", None), "the TAP result is empty"),
}


def case_broken_service(tmp):
    """A cut transfer, an HTTP error status, an error document with status
    200, a reply that is no CSV and an empty one: each its own message."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), BrokenService)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/tap"
        for name, (answer, message) in BROKEN.items():
            BrokenService.answer = answer
            with tempfile.TemporaryDirectory() as one:
                expect_failure(one, ["--tap", url, "--sync"], message, name)
        # The same service whole: the rows arrive.
        BrokenService.answer = (200, "text/csv", HEADER + ROWS, None)
        out = os.path.join(tmp, "whole.dat")
        run = katalog("--tap", url, "--sync", output=out)
        check(run.returncode == 0 and "read 50 stars" in run.stdout,
              f"the whole reply is read ({run.stdout.strip()} {run.stderr.strip()})")
    finally:
        server.shutdown()


class QuotaService(http.server.BaseHTTPRequestHandler):
    """Makes jobs that never end, but refuses the third it is asked for, as
    a service whose user may run only two at once; counts the deletions."""
    lock = threading.Lock()
    created = 0
    deleted = set()

    def reply(self, status, body=b"", content_type="text/plain", location=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/tap/async":
            with QuotaService.lock:
                QuotaService.created += 1
                n = QuotaService.created
            if n == 3:
                return self.reply(503, VOTABLE_ERROR.replace(b"Query too large &amp; slow",
                                                             b"Too many jobs at once"),
                                  "text/xml")
            return self.reply(303, location=f"/tap/async/job{n}")
        if self.path.endswith("/phase"):  # PHASE=RUN
            return self.reply(303, location=self.path[:-len("/phase")])
        self.reply(404)

    def do_GET(self):
        if self.path.endswith("/phase"):
            job = self.path.split("/")[3]
            return self.reply(404 if job in QuotaService.deleted else 200, b"EXECUTING")
        self.reply(200, b"<uws:job><uws:phase>EXECUTING</uws:phase></uws:job>", "text/xml")

    def do_DELETE(self):
        with QuotaService.lock:
            QuotaService.deleted.add(self.path.removeprefix("/tap/async/"))
        self.reply(303, location="/tap/async")

    def log_message(self, *args):
        pass


def case_failing_part_stops_the_others(tmp):
    """With --parts, a part that fails (here the service refuses a third
    job) stops the others at once: its message is told, and every job made
    is deleted."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), QuotaService)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/tap"
        began = time.monotonic()
        expect_failure(tmp, ["--tap", url, "--parts", "4"],
                       "/tap/async: the job was not created: HTTP 503 Service Unavailable: "
                       "Too many jobs at once", "a refused part")
        seconds = time.monotonic() - began
        check(seconds < 8, f"the other parts stopped at once ({seconds:.1f} s)")
        made = {f"job{n}" for n in range(1, QuotaService.created + 1) if n != 3}
        check(QuotaService.created == 4 and QuotaService.deleted == made,
              f"every job made was deleted, and nothing else (made {sorted(made)}, deleted "
              f"{sorted(QuotaService.deleted)})")
    finally:
        server.shutdown()


CASES = {
    "default_query": (case_default_query_is_the_local_selection, True),
    "ways_agree": (case_sync_async_and_parts_agree, True),
    "errors": (case_errors, True),
    "unreachable_port": (case_unreachable_port, False),
    "job_deleted": (case_job_deleted_mid_run, True),
    "interrupt": (case_interrupt_deletes_job, True),
    "broken_service": (case_broken_service, False),
    "failing_part": (case_failing_part_stops_the_others, False),
}


def main():
    global KATALOG, SERVER_DIR
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        print(__doc__, "cases:", ", ".join(CASES), file=sys.stderr)
        return 2
    KATALOG = sys.argv[2]
    SERVER_DIR = sys.argv[3] if len(sys.argv) > 3 else ""
    case, needs_dachs = CASES[sys.argv[1]]
    if needs_dachs and not os.path.exists(os.path.join(SERVER_DIR, "url")):
        print(f"no TAP service in {SERVER_DIR!r} (tap_server.sh start did not run)")
        return 1
    print(case.__doc__.strip())
    with tempfile.TemporaryDirectory() as tmp:
        case(tmp)
    print(f"{sys.argv[1]}: {'passed' if not failures else str(len(failures)) + ' failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
