"""A tiny WebDriver client over plain HTTP, shared by the desktop tests (WebKitWebDriver driving the
program) and the browser tests (chromedriver driving Chromium), the failure collector they use and the
way they end a process they started."""

import json
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
ENTER = "\ue007"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_process(process, timeout=10):
    """Asks the process to end, kills it when it has not within the timeout, and reaps it."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class WebDriverError(Exception):
    pass


class Driver:
    """A WebDriver server started on a free port (its command line ends with the port option)."""

    def __init__(self, command, env=None, port_option="--port"):
        self.port = free_port()
        self.process = subprocess.Popen([*command, f"{port_option}={self.port}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=None)
        self.session = None
        deadline = time.monotonic() + 20
        while True:
            try:
                self.request("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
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

    def start_session(self, capabilities):
        self.session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]

    def command(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def navigate(self, url):
        self.command("POST", "/url", {"url": url})

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def wait_for(self, script, *args, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script, *args)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.1)

    def find(self, selector):
        found = self.command("POST", "/element", {"using": "css selector", "value": selector})
        if not isinstance(found, dict) or ELEMENT not in found:
            raise AssertionError(f"no element for {selector}: {found!r}")
        return found[ELEMENT]

    def type_into(self, selector, text):
        self.command("POST", f"/element/{self.find(selector)}/value", {"text": text})

    def click(self, selector):
        self.command("POST", f"/element/{self.find(selector)}/click", {})

    def stop(self):
        if self.session:
            try:
                self.request("DELETE", f"/session/{self.session}")
            except (WebDriverError, urllib.error.URLError, OSError):
                pass
            self.session = None

    def close(self):
        self.stop()
        end_process(self.process)


class Checks:
    """Collects failures so that one run reports every broken behaviour."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what, flush=True)
        if not condition:
            self.failures.append(what)

    def equal(self, actual, expected, what):
        self.check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")

    def exit(self):
        sys.exit(1 if self.failures else 0)
