"""What the browser tests share: the website served from the built web application, a headless
Chromium with a fresh profile under chromedriver, and a local stand-in for the servers the page talks
to (the product's API, the Microsoft sign-in and Graph), reached through the browser's own name
resolution so that the page is tested as built."""

import contextlib
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))

import webdriver  # noqa: E402
from webdriver import ENTER, Checks, end_process  # noqa: E402,F401

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# The addresses the built page uses for the outside world; the browser resolves them to the local server.
OUTSIDE_HOSTS = ("api.lumivane.app", "login.microsoftonline.com", "graph.microsoft.com", "www.example.com")

# The machine's network is closed: nothing in the background may try to reach it.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-dev-shm-usage", "--password-store=basic", "--log-level=3", "--window-size=1280,800"]

TASK_ROWS = """
return Array.from(document.querySelectorAll('.task-row')).map(function (row) {
  return {title: row.querySelector('.task-row__title').textContent.trim(),
          done: row.classList.contains('task-row--done')};
});
"""


def dist_folder():
    """The built web application: the folder named on the command line, as the program embeds it."""
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} <web dist folder>")
    dist = os.path.realpath(sys.argv[1])
    if not os.path.isfile(os.path.join(dist, "index.html")):
        sys.exit(f"no built web application in {dist}")
    return dist


class Website:
    """The README's website server (tools/serve_web.mjs) on a free loopback port."""

    def __init__(self, dist, port=0):
        self.process = subprocess.Popen(["node", os.path.join(REPO, "tools", "serve_web.mjs"), "--port", str(port), dist],
                                        stdout=subprocess.PIPE, stderr=None, text=True)
        line = self.process.stdout.readline()
        if " at http://" not in line:
            self.close()
            raise RuntimeError(f"the website server did not start: {line!r}")
        self.url = line.rsplit(" at ", 1)[1].strip().rstrip("/")

    def close(self):
        end_process(self.process)
        self.process.stdout.close()


class Exchange:
    """One request the local server received."""

    def __init__(self, host, method, path, headers, body):
        self.host = host
        self.method = method
        self.path = path
        self.headers = headers  # looked up without regard to case
        self.body = body

    def json(self):
        return json.loads(self.body or b"null")

    def form(self):
        return dict(urllib.parse.parse_qsl(self.body.decode()))


class OutsideServers:
    """One HTTPS server on loopback that answers for every outside host of the page. `answers` maps
    (host, method, path) to (status, JSON body); anything else is a 404. Every request but the
    preflights is recorded."""

    def __init__(self, folder):
        self.answers = {}
        self.requests = []
        self.lock = threading.Lock()
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost"], check=True, capture_output=True)
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def cors(self):
                self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
                self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS")
                self.send_header("Access-Control-Allow-Headers",
                                 "accept, authorization, content-type, x-lumivane-language")

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                host = (self.headers.get("Host") or "").split(":")[0]
                path = self.path.split("?")[0]
                with owner.lock:
                    owner.requests.append(Exchange(host, self.command, self.path, self.headers, body))
                    status, reply = owner.answers.get((host, self.command, path), (404, {"error": "not found"}))
                if isinstance(reply, str):
                    data, kind = reply.encode(), "text/html; charset=utf-8"
                else:
                    data, kind = json.dumps(reply).encode(), "application/json"
                self.send_response(status)
                self.cors()
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_OPTIONS(self):
                self.send_response(204)
                self.cors()
                self.send_header("Content-Length", "0")
                self.end_headers()

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = answer

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def resolver_rules(self):
        rules = [f"MAP {host} 127.0.0.1:{self.port}" for host in OUTSIDE_HOSTS]
        # Every other name stays unresolved, so that nothing leaves the machine.
        return ", ".join(rules + ["MAP * ~NOTFOUND", "EXCLUDE 127.0.0.1"])

    def received(self, host=None, path=None):
        with self.lock:
            return [r for r in self.requests
                    if (host is None or r.host == host) and (path is None or r.path.split("?")[0] == path)]

    def wait_for(self, host, path, count=1, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.received(host, path)) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.received(host, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def browser_environment(home):
    """The browser's environment: a home of the test's own and no display or session bus, so that
    the browser neither writes the user's files nor starts services on the desktop's bus (a
    notification server started that way would take the place of the desktop tests' own)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
    return env


class Browser(webdriver.Driver):
    """chromedriver driving a headless Chromium on the test's profile folder."""

    def __init__(self, profile, outside=None, languages=None, prefs=None, downloads=None):
        super().__init__([CHROMEDRIVER], env=browser_environment(profile.path))
        args = [*CHROMIUM_FLAGS, f"--user-data-dir={profile.profile}"]
        if outside is not None:
            args.append(f"--host-resolver-rules={outside.resolver_rules()}")
        all_prefs = dict(prefs or {})
        if languages:
            args.append(f"--lang={languages.split(',')[0]}")
            all_prefs["intl.accept_languages"] = languages
        if downloads:
            all_prefs.update({"download.default_directory": downloads, "download.prompt_for_download": False})
        try:
            self.start_session({
                "browserName": "chrome",
                "acceptInsecureCerts": True,
                "goog:chromeOptions": {"binary": CHROMIUM, "args": args, "prefs": all_prefs},
                "goog:loggingPrefs": {"browser": "ALL"},
            })
        except Exception:
            self.close()
            raise

    def cdp(self, command, params=None):
        return self.command("POST", "/goog/cdp/execute", {"cmd": command, "params": params or {}})

    def before_page_scripts(self, script):
        """Runs the script in every page of this tab before the page's own scripts."""
        self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": script})

    def console(self):
        """The browser console's entries since the last call."""
        return self.command("POST", "/se/log", {"type": "browser"}) or []

    def task_rows(self):
        return self.execute(TASK_ROWS) or []

    def wait_task_rows(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.task_rows()
            if len(rows) >= count or time.monotonic() > deadline:
                return rows
            time.sleep(0.05)

    def wait_today(self, timeout=15):
        """Waits until the Today list has drawn and the store has loaded its snapshot."""
        return self.wait_for("return !!document.querySelector('.today-page .quick-add__input')"
                             " && !!document.querySelector('.today-page__empty, .task-row')", timeout)

    def add_task(self, title):
        before = len(self.task_rows())
        self.type_into(".quick-add__input", title + ENTER)
        return self.wait_task_rows(before + 1)


class Profile:
    """A fresh browser profile folder inside a home of its own, removed at the end."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="lumivane-browser-")
        self.profile = os.path.join(self.path, "profile")
        os.makedirs(self.profile)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class WebsiteTest(contextlib.ExitStack):
    """A browser test's world: the built website, fresh profiles, the stand-in outside servers and the
    browsers. Leaving it closes, last opened first, everything opened through it, and removes the
    profiles."""

    def __init__(self, dist):
        super().__init__()
        self.dist = dist

    def serve(self, folder=None, port=0):
        """The website of the build (or of the folder given) on a free port, or on the port given."""
        site = Website(folder or self.dist, port)
        self.callback(site.close)
        return site

    @contextlib.contextmanager
    def fresh_profile(self):
        """A fresh profile, removed on leaving."""
        profile = Profile()
        try:
            yield profile
        finally:
            profile.remove()

    def profile(self):
        """A fresh profile for the whole test."""
        return self.enter_context(self.fresh_profile())

    def outside(self, profile):
        """The stand-in outside servers, their certificate kept in the profile's folder."""
        outside = OutsideServers(profile.path)
        self.callback(outside.close)
        return outside

    @contextlib.contextmanager
    def browsing(self, profile, **options):
        """A browser on the profile (with the options of Browser), closed on leaving."""
        browser = Browser(profile, **options)
        try:
            yield browser
        finally:
            browser.close()

    def browser(self, profile, **options):
        """A browser on the profile for the whole test."""
        return self.enter_context(self.browsing(profile, **options))


def website_test(body):
    """The browser test's main: body(world, checks) for the build named on the command line, in a
    world of its own; exits with the checks' verdict."""
    checks = Checks()
    with WebsiteTest(dist_folder()) as world:
        body(world, checks)
    checks.exit()


# Records the page's policy violations from the first moment on.
RECORD_VIOLATIONS = """
window.__violations = [];
document.addEventListener('securitypolicyviolation', function (e) {
  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI);
});
"""
