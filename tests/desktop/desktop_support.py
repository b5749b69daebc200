"""What the desktop tests share: a private home, the program under a WebDriver session and the skip
code for a run without a display."""

import os
import shutil
import subprocess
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


class AttachedDriver(webdriver.Driver):
    """WebKitWebDriver attached to a program the test started itself with an inspector port, so that
    the program outlives the driver (and a restart of the program can be attached to again)."""

    def __init__(self, inspector_port, home):
        super().__init__(["WebKitWebDriver", f"--target=127.0.0.1:{inspector_port}"], env=home.env)

    def start(self, timeout=30):
        # The program may still be starting: its inspector answers once its loop runs.
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.start_session({"webkitgtk:browserOptions": {}})
                return
            except WebDriverError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.5)

    def close(self):
        # Deleting the session would close the program's window with the driver's views.
        self.session = None
        super().close()


def start_with_inspector(program, env):
    """Starts the program with WebKit's inspector server on a free port; answers (process, port)."""
    port = webdriver.free_port()
    env = dict(env)
    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    return subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL), port


OPEN_UPDATES = """
document.querySelector('.app__rail-item[aria-label="Settings"]').click();
var tabs = Array.from(document.querySelectorAll('.settings-dialog__tab'));
var updates = tabs.find(function (tab) { return tab.textContent === 'Updates'; });
if (!updates) return false;
updates.click();
return true;
"""

UPDATES_ROW = """
var row = document.querySelector('.set-row');
if (!row) return null;
var button = row.querySelector('.set-row__control button');
var note = document.querySelector('.set-group__note');
var toast = document.querySelector('.toast__text');
return {
  label: row.querySelector('.set-row__label').textContent,
  hint: (row.querySelector('.set-row__hint') || {}).textContent || null,
  button: button ? button.textContent.trim() : null,
  note: note ? note.textContent : null,
  toast: toast ? toast.textContent : null
};
"""
