"""What the desktop tests share: the program in a desktop of its own (a private home, the program
started directly or under a WebDriver session, the helpers beside it, all ended and removed in one
place), the stand-ins for the desktop's services and the skip code for a run without a display."""

import contextlib
import os
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))

import webdriver  # noqa: E402
from webdriver import ELEMENT, ENTER, Checks, WebDriverError, end_process  # noqa: E402,F401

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


def page_processes(program_pid):
    """Ids of the engine's page processes the program's process started."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if parent == program_pid and os.path.basename(os.readlink(f"/proc/{entry}/exe")) == "WebKitWebProcess":
                found.append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    return found


def mapped_files(pid):
    """The files a process has mapped into its memory."""
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    except OSError:
        return set()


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


def start_with_inspector(program, env, args=()):
    """Starts the program, with these arguments, and WebKit's inspector server on a free port;
    answers (process, port)."""
    port = webdriver.free_port()
    env = dict(env)
    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    return subprocess.Popen([program, *args], env=env, stdout=subprocess.DEVNULL), port


class Desktop(contextlib.ExitStack):
    """The program's world for one test: a private home, the program and whatever runs beside it.
    Leaving it ends, last started first, every process it started, waits until no process of the
    program runs with this home, and removes the home."""

    def __init__(self, program):
        super().__init__()
        self.program = program
        self.home = PrivateHome()
        self.callback(self.home.remove)
        self.callback(wait_until_gone, program, self.home)

    @property
    def env(self):
        return self.home.env

    def launch(self, *args, **options):
        """The program started directly with these arguments; ended on leaving unless stopped before."""
        process = subprocess.Popen([self.program, *args], env=self.env, **options)
        self.callback(end_process, process)
        return process

    def stop(self, process):
        """Ends the program's process; answers whether every process of the program with this home is gone."""
        end_process(process)
        return self.ended()

    def ended(self):
        """Waits until no process of the program runs with this home; answers whether that came."""
        return wait_until_gone(self.program, self.home)

    def launch_inspected(self, *args):
        """The program started directly, with these arguments, and WebKit's inspector server on a free
        port, so that WebDriver sessions can attach to it and to its restart (see attached); answers
        (process, port)."""
        process, port = start_with_inspector(self.program, self.env, args)
        self.callback(end_process, process)
        return process, port

    @contextlib.contextmanager
    def attached(self, inspector_port):
        """A WebDriver session attached to the program started by launch_inspected; leaving ends the
        session and leaves the program running."""
        driver = AttachedDriver(inspector_port, self.home)
        try:
            driver.start()
            yield driver
        finally:
            driver.close()

    def helper(self, command, **options):
        """A program of the desktop's (a tray, a notification server) under this home, ended on leaving."""
        options.setdefault("env", self.env)
        process = subprocess.Popen(command, **options)
        self.callback(end_process, process)
        return process

    @contextlib.contextmanager
    def driven(self, page=APP_URL, program=None):
        """The program under a WebDriver session, on the page when one is named. Leaving ends the session
        and with it the program, and waits until the program has gone."""
        driver = Driver(program or self.program, self.home)
        try:
            driver.start()
            if page:
                driver.navigate(page)
            yield driver
        finally:
            driver.close()
            self.ended()

    def driver(self, page=APP_URL, program=None):
        """As driven, for the whole test: the session ends when the desktop is left."""
        return self.enter_context(self.driven(page, program))


def desktop_test(body):
    """The desktop test's main: body(desktop, checks) with the program named first on the command line,
    in a desktop of its own; exits with the checks' verdict."""
    require_display()
    # Each line as it comes, so that a run stopped by the time limit still shows how far it got.
    sys.stdout.reconfigure(line_buffering=True)
    checks = Checks()
    with Desktop(sys.argv[1]) as desktop:
        body(desktop, checks)
    checks.exit()


def install_default_program(home, name, field_code, mime_types):
    """A stand-in for the desktop's default program for these types: it writes every argument it is
    given, a line each, to a file; answers that file's path (read it with logged_lines)."""
    log = os.path.join(home.path, f"{name}.log")
    script = os.path.join(home.path, name)
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{log}'\n")
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(home.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, f"{name}.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={script} {field_code}\n"
                f"MimeType={''.join(kind + ';' for kind in mime_types)}\nNoDisplay=true\n")
    with open(os.path.join(home.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{kind}={name}.desktop\n" for kind in mime_types))
    return log


def logged_lines(path):
    try:
        with open(path) as f:
            return [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        return []


def wait(condition, timeout=15):
    """The condition's first true value, or its last value once the timeout has passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


class Watcher:
    """The StatusNotifierWatcher stand-in on the session bus (its path comes second on the desktop tests'
    command line); it prints the services that register."""

    def __init__(self, desktop):
        self.process = desktop.helper([sys.argv[2]], stdout=subprocess.PIPE, text=True)
        answered, _, _ = select.select([self.process.stdout], [], [], 15)
        self.ready = bool(answered) and self.process.stdout.readline().strip() == "ready"

    def next_item(self, timeout=15):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return None
        line = self.process.stdout.readline().strip()
        return line.removeprefix("registered ") if line.startswith("registered ") else None


def call_item(service, method, *args):
    """Calls a method of the program's StatusNotifierItem, as the desktop's tray host does."""
    return run("gdbus", "call", "--session", "--timeout", "5", "--dest", service, "--object-path",
               "/StatusNotifierItem", "--method", method, *map(str, args))


def tooltip_of(service):
    return call_item(service, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip")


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


# The main window's rows as [title, done], the panel's task titles, and the settings' tray switch.
MAIN_ROWS = """
return Array.from(document.querySelectorAll('.task-row')).map(function (row) {
  return [row.querySelector('.task-row__title').textContent.trim(), row.classList.contains('task-row--done')];
});
"""
PANEL_TITLES = """
return Array.from(document.querySelectorAll('.mb-row .mb-row__title')).map(function (b) { return b.textContent.trim(); });
"""
TRAY_SWITCH = """
var row = Array.from(document.querySelectorAll('.set-row')).find(function (r) {
  return r.querySelector('.set-row__label').textContent === 'Keep Lumivane in the system tray';
});
return row ? row.querySelector('input[role="switch"]') : null;
"""


def switch_to(driver, handle):
    driver.command("POST", "/window", {"handle": handle})


def panel_handle(driver, main):
    """The panel page's browsing context: the one that is not the main window's and shows menubar.html."""
    for handle in driver.command("GET", "/window/handles") or []:
        if handle == main:
            continue
        switch_to(driver, handle)
        if str(driver.command("GET", "/url")).endswith("/menubar.html"):
            return handle
    switch_to(driver, main)
    return None
