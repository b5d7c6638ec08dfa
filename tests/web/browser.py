"""Headless Chromium driven over the DevTools protocol, and a static web
server, for the web page's tests and measurements.

Both live no longer than the test: the server is a thread of this process,
and the browser (a session of its own, killed with its whole process group
on every way out, and told by the kernel to die with this process) is
stopped in Browser.close(), at exit, and on SIGTERM, SIGINT and SIGHUP.
Those signals are taken by the main thread alone (start_serving).
"""

import atexit
import base64
import ctypes
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

PR_SET_PDEATHSIG = 1


def find_chromium():
    for name in (os.environ.get("TALVEX_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise SystemExit("web tests: no chromium found (scripts/deps.sh installs Debian's chromium)")


def _die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


class _Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


# The signals that end a test. Python runs signal handlers in the main
# thread only, and the kernel may hand a signal sent to the process to any
# thread that does not block it: taken by the server's thread (waiting for a
# request) or one serving a request, it would wait until the main thread
# next runs Python code, which in a test that sleeps may be a minute later.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def start_serving(httpd):
    """Serves httpd from a daemon thread of its own. That thread, and the
    threads it starts to serve requests (which inherit its signal mask),
    block the ending signals, so that the kernel hands them to the main
    thread."""
    def serve():
        signal.pthread_sigmask(signal.SIG_BLOCK, ENDING_SIGNALS)
        httpd.serve_forever()
    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    return thread


class Server:
    """Serves a folder on 127.0.0.1 from a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(_Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = start_serving(self.httpd)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


_live = []


def _close_all():
    for b in list(_live):
        b.close()


def _on_signal(number, frame):
    _close_all()
    raise SystemExit(128 + number)


atexit.register(_close_all)
for _s in ENDING_SIGNALS:
    signal.signal(_s, _on_signal)


class Failure(Exception):
    pass


class Browser:
    """One headless Chromium with one page, and a DevTools connection to it."""

    def __init__(self, width=1024, height=768):
        self.profile = tempfile.mkdtemp(prefix="talvex-web-chromium-")
        args = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--mute-audio", "--disable-breakpad", "--disable-crash-reporter",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=%d,%d" % (width, height), "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium will not start as root without it
        self.log = open(os.path.join(self.profile, "browser.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        start_new_session=True, preexec_fn=_die_with_parent)
        _live.append(self)
        self.events = []
        self.next_id = 0
        try:
            self._connect()
        except Exception:
            self.close()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise Failure("chromium did not start: " + self.browser_log())
            time.sleep(0.05)
        port = int(open(port_file).read().split()[0])
        self.port = port
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as r:
            pages = [t for t in json.load(r) if t["type"] == "page"]
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        self.send("Page.enable")
        self.send("Runtime.enable")

    def browser_log(self):
        try:
            return open(os.path.join(self.profile, "browser.log"), errors="replace").read()[-2000:]
        except OSError:
            return ""

    def close(self):
        if self in _live:
            _live.remove(self)
        try:
            self.ws.close()
        except Exception:
            pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        # Chromium's helpers share its process group; none may stay behind.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the protocol -----------------------------------------------------
    def send(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                raise Failure("%s: the page did not answer within 60 s (frozen?)" % method)
            if message.get("id") == my_id:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise Failure("page: %s: %s" % (expression[:80], json.dumps(result["exceptionDetails"])[:600]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, what=None):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s" % (what or expression))
            time.sleep(0.02)

    def console_messages(self):
        out = []
        for e in self.events:
            if e["method"] == "Runtime.consoleAPICalled":
                out.append(" ".join(str(a.get("value", a.get("description", ""))) for a in e["params"]["args"]))
            elif e["method"] == "Runtime.exceptionThrown":
                out.append("exception: " + json.dumps(e["params"]["exceptionDetails"])[:400])
        return out

    # --- input ------------------------------------------------------------
    KEYS = {
        "\x1b": ("Escape", "Escape", 27, None),
        " ": (" ", "Space", 32, " "),
        "\r": ("Enter", "Enter", 13, "\r"),
    }

    def key(self, char):
        if char in self.KEYS:
            key, code, vk, text = self.KEYS[char]
        else:
            key, code, vk, text = char, "Key" + char.upper(), ord(char.upper()), char
        down = dict(type="keyDown" if text else "rawKeyDown", key=key, code=code,
                    windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", **down)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)

    def named_key(self, key, code, vk, modifiers=0):
        self.send("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=modifiers)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=modifiers)

    def mouse(self, kind, x, y, button="none", buttons=0, clicks=0):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, buttons=buttons,
                  clickCount=clicks)

    def click(self, x, y, button="left"):
        bit = {"left": 1, "right": 2, "middle": 4}[button]
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button, bit, 1)
        self.mouse("mouseReleased", x, y, button, 0, 1)


def b64bytes(text):
    return base64.b64decode(text)
