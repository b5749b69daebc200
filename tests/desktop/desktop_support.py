"""What the desktop tests share: a private home, the program under a WebDriver session and the skip
code for a run without a display."""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))

import webdriver  # noqa: E402
from webdriver import Checks, WebDriverError  # noqa: E402,F401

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


class Driver(webdriver.Driver):
    """WebKitWebDriver on a free port, driving the program."""

    def __init__(self, program, home):
        super().__init__(["WebKitWebDriver"], env=home.env)
        self.program = program

    def start(self):
        self.start_session({"webkitgtk:browserOptions": {"binary": self.program, "args": []}})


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
