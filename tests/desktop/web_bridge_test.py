"""The web application's host bridge in the real program: a sign-in link brought by a second launch
reaches the sign-in exchange, and the page keeps its context menu and reload keys to itself."""

import http.server
import json
import subprocess
import sys
import threading
import time

from desktop_support import APP_URL, desktop_test

API = "https://api.lumivane.app"
USER = {"id": "user_desktop_01", "email": "desk@example.com", "name": "Desk", "createdAt": 1700000000000}
SESSION = {"accessToken": "access-desktop", "refreshToken": "refresh-desktop", "user": USER}
# The only local address the page's policy lets it reach, so the test server must have this port.
LOCAL_API_PORT = 8787
LOCAL_API = f"http://localhost:{LOCAL_API_PORT}"

# Sends the page's requests for the product's server to the local test server instead.
REDIRECT_API = """
var api = arguments[0], local = arguments[1];
var original = window.fetch;
window.fetch = function (input, init) {
  var url = typeof input === "string" ? input : input.url;
  if (url.indexOf(api) === 0) url = local + url.slice(api.length);
  return original.call(window, url, init);
};
"""

# Registers callbacks until the page's next id reaches the one given; each counts its calls.
REGISTER_UP_TO = """
var I = window.__LUMIVANE_INTERNALS__, target = arguments[0], id = 0;
window.__hits = 0;
while (id < target) id = I.transformCallback(function () { window.__hits++; });
return id;
"""

# Records, after the page's own handlers, whether each context-menu and key-down event was cancelled.
RECORD_EVENTS = """
window.__seen = [];
window.__stay = 42;
window.addEventListener("contextmenu", function (e) {
  window.__seen.push({type: "contextmenu", target: e.target.tagName, prevented: e.defaultPrevented});
});
window.addEventListener("keydown", function (e) {
  window.__seen.push({type: "keydown", key: e.key, prevented: e.defaultPrevented});
}, false);
"""


class LocalApi(http.server.BaseHTTPRequestHandler):
    exchanges = []

    def cors(self):
        self.send_header("Access-Control-Allow-Origin", "lumivane-app://localhost")
        self.send_header("Access-Control-Allow-Methods", "POST, GET, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "accept, content-type, authorization, x-lumivane-language")

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.end_headers()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path != "/auth/token":
            self.send_response(404)
            self.cors()
            self.end_headers()
            return
        LocalApi.exchanges.append({"body": json.loads(body or b"null"),
                                   "language": self.headers.get("x-lumivane-language")})
        answer = json.dumps(SESSION).encode()
        self.send_response(200)
        self.cors()
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def serve_local_api(desktop):
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", LOCAL_API_PORT), LocalApi)
    except OSError as error:
        sys.exit(f"FAIL the local test server cannot listen on {LOCAL_API}: {error}")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    desktop.callback(server.shutdown)


def actions(driver, *sources):
    driver.command("POST", "/actions", {"actions": list(sources)})
    driver.command("DELETE", "/actions")


def press(key, *held):
    down = [{"type": "keyDown", "value": k} for k in held]
    up = [{"type": "keyUp", "value": k} for k in reversed(held)]
    return {"type": "key", "id": "keyboard", "actions": down + [{"type": "keyDown", "value": key},
                                                               {"type": "keyUp", "value": key}] + up}


def main(desktop, checks):
    program = desktop.program
    serve_local_api(desktop)
    driver = desktop.driver(page=None)
    # The program's own first load, as a user gets it.
    checks.equal(driver.wait_for("return location.href", timeout=10), APP_URL + "index.html", "the main page")
    checks.check(driver.wait_for("return !!document.querySelector('.app')", timeout=20), "the application drew")

    # Right click on empty page space and the reload keys.
    driver.execute(RECORD_EVENTS)
    empty = driver.execute("""
var x = innerWidth - 30, y = innerHeight - 30, el = document.elementFromPoint(x, y);
return {x: x, y: y, editable: !!(el && el.closest('input, textarea, [contenteditable="true"]'))};""")
    checks.equal(empty["editable"], False, "the spot right-clicked is no text field")
    actions(driver, {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
        {"type": "pointerMove", "x": empty["x"], "y": empty["y"], "origin": "viewport"},
        {"type": "pointerDown", "button": 2}, {"type": "pointerUp", "button": 2}]})
    menus = driver.wait_for("var m = window.__seen.filter(function (e) { return e.type === 'contextmenu'; });"
                            "return m.length ? m : null;", timeout=5)
    checks.check(bool(menus) and all(m["prevented"] for m in menus),
                 f"a right click on empty page space opens no menu ({menus})")
    for key, held in (("\ue035", ()), ("r", ("\ue009",))):
        actions(driver, press(key, *held))
    time.sleep(1)
    keys = driver.execute("return window.__seen.filter(function (e) { return e.type === 'keydown'; })")
    f5 = [k for k in keys if k["key"] == "F5"]
    ctrl_r = [k for k in keys if k["key"].lower() == "r"]
    checks.check(bool(f5) and all(k["prevented"] for k in f5), f"F5 is held back ({f5})")
    checks.check(bool(ctrl_r) and all(k["prevented"] for k in ctrl_r), f"Control+R is held back ({ctrl_r})")
    checks.equal(driver.execute("return window.__stay"), 42, "the page was not reloaded")

    # A sign-in link brought by a second launch reaches the code exchange.
    driver.execute(REDIRECT_API, API, LOCAL_API)
    driver.execute("localStorage.setItem('lumivane.pkce', 'verifier-desktop');")
    second = subprocess.run([program, "lumivane://auth?code=desktop-code-1"], env=desktop.env, timeout=30,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    checks.equal(second.returncode, 0, "the second launch hands over and ends")
    deadline = time.monotonic() + 15
    while not LocalApi.exchanges and time.monotonic() < deadline:
        time.sleep(0.1)
    exchanges = LocalApi.exchanges
    checks.equal([e["body"] for e in exchanges],
                 [{"code": "desktop-code-1", "verifier": "verifier-desktop", "redirectUri": "lumivane://auth"}],
                 "the link's code is exchanged once, with the verifier")
    checks.check(bool(exchanges) and all(e["language"] for e in exchanges),
                 "the exchange names the interface language")
    stored = driver.wait_for("return localStorage.getItem('lumivane.tokens.v1')", timeout=10)
    checks.equal(json.loads(stored or "null") and json.loads(stored)["user"]["id"], USER["id"],
                 "the account is signed in and stored")
    toast = driver.wait_for("var t = document.querySelector('.toast'); return t && t.textContent;", timeout=10)
    if driver.execute("return document.documentElement.lang") == "en":
        checks.check(bool(toast) and "Signed in" in toast, f"a toast announces the sign-in ({toast!r})")
    else:
        checks.check(bool(toast), f"a toast announces the sign-in ({toast!r})")
    checks.equal(driver.execute("return localStorage.getItem('lumivane.pkce')"), None,
                 "the verifier is used up")

    # A reloaded page's callback ids start again at 1: the old page's listeners must not reach
    # the callbacks of the same ids in the new one.
    handler = 900
    checks.equal(driver.execute(REGISTER_UP_TO, handler), handler, "the first page's callback id")
    driver.execute("return window.__LUMIVANE_INTERNALS__.invoke('plugin:event|listen',"
                   " {event: 'test:reload', handler: arguments[0]})", handler)
    driver.execute("window.__old_page = true; location.reload();")
    checks.check(driver.wait_for("return !window.__old_page && !!document.querySelector('.app')", timeout=20),
                 "the page was reloaded")
    checks.equal(driver.execute(REGISTER_UP_TO, handler), handler, "the new page's callback of the same id")
    emit = "return window.__LUMIVANE_INTERNALS__.invoke('plugin:event|emit', {event: 'test:reload', payload: 1})"
    driver.execute(emit)
    time.sleep(1)
    checks.equal(driver.execute("return window.__hits"), 0, "the old page's listener is gone with its page")
    driver.execute("return window.__LUMIVANE_INTERNALS__.invoke('plugin:event|listen',"
                   " {event: 'test:reload', handler: arguments[0]})", handler)
    driver.execute(emit)
    checks.check(driver.wait_for("return window.__hits === 1 ? true : null", timeout=5),
                 "the new page's own listener hears the event once")


if __name__ == "__main__":
    desktop_test(main)
