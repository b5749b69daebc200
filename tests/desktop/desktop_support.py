"""What the desktop tests share: a private home, the program under a WebDriver session, a tiny
WebDriver client over plain HTTP, and the skip code for a run without a display."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
APP_URL = "lumivane-app://localhost/"


def require_display():
    if not os.environ.get("DISPLAY"):
        print("no display: skipped")
        sys.exit(SKIP)


class PrivateHome:
    """HOME and the XDG folders in a temporary directory, so that the user's files stay out of reach."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="lumivane-desktop-")
        self.env = dict(os.environ)
        for name, rest in (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                           ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state"),
                           ("XDG_RUNTIME_DIR", "run")):
            folder = os.path.join(self.path, rest)
            os.makedirs(folder, mode=0o700, exist_ok=True)
            self.env[name] = folder
        self.env["HOME"] = self.path
        self.env["NO_AT_BRIDGE"] = "1"

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Driver:
    """WebKitWebDriver on a free port, driving the program."""

    def __init__(self, program, home):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=home.env,
                                        stdout=subprocess.DEVNULL, stderr=None)
        self.program = program
        self.session = None
        deadline = time.monotonic() + 20
        while True:
            try:
                self.request("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.loads(response.read() or b"null").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}")

    def start(self):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.program, "args": []}}}}
        self.session = self.request("POST", "/session", capabilities)["sessionId"]

    def command(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def wait_for(self, script, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.1)

    def stop(self):
        if self.session:
            try:
                self.request("DELETE", f"/session/{self.session}")
            except (WebDriverError, urllib.error.URLError):
                pass
            self.session = None

    def close(self):
        self.stop()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def program_processes(program, home):
    """Ids of the program's processes that run with this home."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != os.path.realpath(program):
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if f"HOME={home.path}".encode() in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def wait_until_gone(program, home, timeout=20):
    deadline = time.monotonic() + timeout
    while program_processes(program, home):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class Checks:
    """Collects failures so that one run reports every broken behaviour."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures.append(what)

    def equal(self, actual, expected, what):
        self.check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")

    def exit(self):
        sys.exit(1 if self.failures else 0)
