"""The program under WebDriver: its pages, the policy they are served with, and the IPC bridge."""

import http.server
import threading

import re

from desktop_support import APP_URL, desktop_test, mapped_files, page_processes, program_processes

INVOKE = """
var done = arguments[arguments.length - 1];
window.__LUMIVANE_INTERNALS__.invoke(arguments[0], arguments[1])
  .then(function (v) { done({ok: true, value: v}); }, function (e) { done({ok: false, value: e}); });
"""

RAW_IPC = """
var done = arguments[arguments.length - 1];
var headers = {"Content-Type": "application/json"};
if (arguments[1] !== null) headers["Lumivane-Invoke-Key"] = arguments[1];
fetch("ipc://localhost/" + encodeURIComponent(arguments[0]), {method: "POST", body: "{}", headers: headers})
  .then(function (r) { return r.text().then(function (t) { done({status: r.status, text: t}); }); },
        function (e) { done({error: String(e)}); });
"""

# What the page sees of each answer for the program's own files, every path fetched twice at once.
ANSWERS = """
var done = arguments[arguments.length - 1];
var named = {SCRIPT: document.querySelector("script[src]").getAttribute("src"),
             STYLE: document.querySelector("link[rel=stylesheet]").getAttribute("href")};
function seen(path) {
  return fetch(named[path] || path, {cache: "no-store"}).then(function (r) {
    return r.arrayBuffer().then(function (body) {
      var headers = [];
      r.headers.forEach(function (value, name) { headers.push([name, name === "content-security-policy"
        ? value.slice(0, value.indexOf(";")) : value]); });
      return {status: r.status, headers: headers.sort(), empty: body.byteLength === 0};
    });
  });
}
Promise.all(arguments[0].concat(arguments[0]).map(seen)).then(done, function (e) { done({error: String(e)}); });
"""


def run_key(desktop):
    """The run's invoke key, read from the program's memory (the bridge script it injects): the page's
    own scripts have no way to it, but the host's checks of calls that carry it are tested too."""
    pattern = re.compile(rb'var KEY = "([^"\\]{20})";')
    for pid in program_processes(desktop.program, desktop.home):
        with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as memory:
            for line in maps:
                fields = line.split()
                start, end = (int(address, 16) for address in fields[0].split("-"))
                if not fields[1].startswith("rw") or end - start > 1 << 28:
                    continue
                try:
                    memory.seek(start)
                    found = pattern.search(memory.read(end - start))
                except (OSError, OverflowError, ValueError):
                    continue
                if found:
                    return found.group(1).decode()
    return None


class Requests(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_GET(self):
        Requests.seen.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "image/gif")
        self.end_headers()
        self.wfile.write(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                         b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")

    def log_message(self, *args):
        pass


def image_loads(driver, url):
    return driver.execute_async("""
var done = arguments[1];
var img = new Image();
img.onload = function () { done({loaded: true, width: img.naturalWidth}); };
img.onerror = function () { done({loaded: false, width: img.naturalWidth}); };
img.src = arguments[0];
document.body.appendChild(img);
""", url)


def main(desktop, checks):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Requests)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    desktop.callback(server.shutdown)
    outside = f"http://127.0.0.1:{server.server_address[1]}"
    driver = desktop.driver()
    checks.equal(driver.execute("return location.origin"), "lumivane-app://localhost", "the page's origin")
    checks.equal(driver.execute("return window.isSecureContext"), True, "the page is a secure context")
    checks.equal(driver.execute("return document.querySelectorAll('script[src]').length > 0"), True,
                 "index.html comes from the embedded files")
    checks.equal(driver.execute("return window.__LUMIVANE_INTERNALS__.metadata.currentWindow.label"), "main",
                 "the bridge names the window")

    page = [["content-security-policy", "default-src 'self'"], ["content-type", "text/html; charset=utf-8"]]
    answers = [
        ("/", page),
        ("/menubar", page),
        ("/no/such/route", page),
        ("/%69ndex.html", page),
        ("SCRIPT", [["content-type", "text/javascript"]]),
        ("STYLE", [["content-type", "text/css"]]),
        ("/icon-192.png?v=2", [["content-type", "image/png"]]),
        ("/manifest.webmanifest", [["content-type", "application/manifest+json"]]),
        ("/_headers", [["content-type", "application/octet-stream"]]),
    ]
    got = driver.execute_async(ANSWERS, [path for path, _ in answers])
    expected = [{"status": 200, "headers": headers, "empty": False} for _, headers in answers]
    checks.equal(got, expected + expected, "each file's answer shows its type, and pages their policy, every time")

    # The policy: an inline script without a listed hash does not run; a data: image shows; an image
    # from a host the policy does not list is refused before any request leaves.
    ran = driver.execute("""
window.__inline_ran = false;
var s = document.createElement("script");
s.textContent = "window.__inline_ran = true;";
document.head.appendChild(s);
return window.__inline_ran;""")
    checks.equal(ran, False, "an inline script without a listed hash does not run")
    pixel = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="
    checks.equal(image_loads(driver, pixel), {"loaded": True, "width": 1}, "a data: image shows")
    checks.equal(image_loads(driver, outside + "/avatar.gif")["loaded"], False,
                 "an image from an unlisted host is refused")
    checks.equal(Requests.seen, [], "the refused image was never requested")

    # Commands: with the run's key answered, with a forged or missing key refused.
    checks.equal(driver.execute_async(INVOKE, "page_ready", {}), {"ok": True, "value": None},
                 "page_ready with the run's key resolves null")
    checks.equal(driver.execute_async(RAW_IPC, "page_ready", "forged-key-000000000"),
                 {"status": 400, "text": '"invalid invoke key"'}, "a forged key is refused")
    checks.equal(driver.execute_async(RAW_IPC, "page_ready", None),
                 {"status": 400, "text": '"invalid invoke key"'}, "a missing key is refused")
    checks.equal(driver.execute_async(INVOKE, "no_such_command", {})["ok"], False,
                 "an unknown command is refused")

    # A page script that replaces fetch, or lays accessors on Object.prototype for the engine to
    # find while it takes a request's options in, sees nothing of a call with raw bytes; the host
    # gets the key and answers.
    key = run_key(desktop)
    checks.check(bool(key), "the run's key is in the program")
    seen = driver.execute_async("""
var done = arguments[0], seen = [], original = window.fetch;
function note(value) { try { seen.push(JSON.stringify(value)); } catch (e) { seen.push(String(value)); } }
function restore() {
  window.fetch = original;
  ["Lumivane-Invoke-Key", "signal", "headers", Symbol.iterator].forEach(function (name) {
    delete Object.prototype[name];
  });
}
window.fetch = function (url, init) { note([url, init]); return original(url, init); };
Object.defineProperty(Object.prototype, "Lumivane-Invoke-Key", {set: note, configurable: true});
["signal", "headers", Symbol.iterator].forEach(function (name) {
  Object.defineProperty(Object.prototype, name, {get: function () { note(this); }, configurable: true});
});
var calls;
try {
  calls = [window.__LUMIVANE_INTERNALS__.invoke("page_ready", new Uint8Array(0)),
           window.__LUMIVANE_INTERNALS__.invoke("page_ready", new Uint8Array(1), {headers: {"X-Page": "a"}})];
} finally {
  restore();
}
Promise.all(calls).then(function (answers) { done({answers: answers, seen: seen.join(" ")}); },
                        function (e) { done({error: String(e), seen: seen.join(" ")}); });""")
    checks.equal(seen.get("answers"), [None, None], "calls with raw bytes are answered")
    checks.check(key not in seen.get("seen", key), f"the page's own scripts do not see the key ({seen!r})")
    checks.equal(driver.execute("return !!(window.webkit && window.webkit.messageHandlers"
                                " && window.webkit.messageHandlers.lumivane)"), False,
                 "the host's message handler is out of the page's reach")
    # JSON calls take the host's own way from the top frame, which the page process's extension
    # gives, not fetch, and the page's scripts cannot reach it.
    way = driver.execute_async("""
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
I.invoke("page_ready", {}).then(function () {
  done({global: Object.getOwnPropertyNames(window).indexOf("__LUMIVANE_POST__") >= 0});
});""")
    checks.equal(way, {"global": False}, "JSON calls go by a way out of the page's reach")
    pages = [pid for program in program_processes(desktop.program, desktop.home) for pid in page_processes(program)]
    checks.check(any(path.endswith("/page-ipc.so") for pid in pages for path in mapped_files(pid)),
                 f"the page process has the extension that gives that way ({pages})")
    # The same refusals come back that way: a page that breaks its own JSON, and too deep a body.
    refused = driver.execute_async("""
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__, stringify = JSON.stringify;
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
JSON.stringify = function () { JSON.stringify = stringify; return "{not json"; };
var calls = [settle(I.invoke("page_ready", {})), settle(I.invoke("page_ready", JSON.parse("[".repeat(200) + "]".repeat(200))))];
Promise.all(calls).then(done);""")
    checks.equal(refused, [[False, "invalid JSON in the IPC body"], [False, "IPC body nested too deeply"]],
                 "malformed and too deep JSON calls are refused")

    # A call named with a lone surrogate, which has no UTF-8 form, is refused on its own: with JSON or
    # raw bytes, as a rejection; the other calls of its turn are answered.
    lone = driver.execute_async("""
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
function settle(call) {
  try { return call().then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
  catch (e) { return Promise.resolve(["thrown", String(e)]); }
}
Promise.all([settle(function () { return I.invoke("page_ready", {}); }),
             settle(function () { return I.invoke("page_ready\\uD800", {}); }),
             settle(function () { return I.invoke("\\uDC00page_ready", new Uint8Array(1)); }),
             settle(function () { return I.invoke("page_ready", {n: 1}); })]).then(done);""")
    checks.equal(lone, [[True, None], [False, "invalid IPC command"], [False, "invalid IPC command"], [True, None]],
                 "a call named with a lone surrogate is refused alone")

    # Calls made in one turn travel together; each gets its own answer, also those a worker gives
    # later, and the channel keeps working after them.
    burst = driver.execute_async("""
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__, calls = [];
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
for (var i = 0; i < 50; i++) calls.push(settle(I.invoke("page_ready", {n: i})));
calls.push(settle(I.invoke("export_pdf", {html: "<p>x</p>", path: "/tmp/x.pdf"})));
calls.push(settle(I.invoke("no_such_command", {})));
calls.push(settle(I.invoke("export_pdf", {})));
calls.push(settle(I.invoke("page_ready", "{")));
Promise.all(calls).then(function (answers) {
  return settle(I.invoke("page_ready")).then(function (last) { answers.push(last); done(answers); });
});""")
    checks.equal(burst, [[True, None]] * 50 + [
        [False, "unsupported"],
        [False, "Command no_such_command not found"],
        [False, "invalid args `html` for command `export_pdf`: command export_pdf missing required key html"],
        [True, None],
        [True, None],
    ], "a burst of calls gets each its own answer, early or late")

    # A call the page makes from the answer of another, while the rest of that message's answers
    # are still being handed out, is answered as any other.
    nested = driver.execute_async("""
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__, inner = [];
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
var first = settle(I.invoke("page_ready", {n: 1}).then(function (v) {
  inner.push(settle(I.invoke("no_such_command", {})));
  return v;
}));
var second = settle(I.invoke("page_ready", {n: 2}).then(function (v) {
  inner.push(settle(I.invoke("page_ready", {})));
  return v;
}));
Promise.all([first, second]).then(function (outer) {
  return Promise.all(inner).then(function (answers) { done({outer: outer, inner: answers}); });
});""")
    checks.equal(nested, {"outer": [[True, None], [True, None]],
                          "inner": [[False, "Command no_such_command not found"], [True, None]]},
                 "calls made from the answers of others are answered")

    # Malformed and oversized messages are refused with a text; the host goes on answering.
    malformed = driver.execute_async("""
var done = arguments[1];
fetch("ipc://localhost/page_ready", {method: "POST", body: "{not json",
  headers: {"Content-Type": "application/json", "Lumivane-Invoke-Key": arguments[0]}})
  .then(function (r) { return r.text().then(function (t) { done({status: r.status, text: t}); }); });""", key)
    checks.equal(malformed, {"status": 400, "text": '"invalid JSON in the IPC body"'}, "a body that is not JSON")
    oversized = driver.execute_async(INVOKE.replace("arguments[1]", "new Uint8Array(64 * 1024 * 1024 + 1)"),
                                     "page_ready", None)
    checks.equal(oversized, {"ok": False, "value": "IPC body too large"}, "an oversized body is refused")
    checks.equal(driver.execute_async(INVOKE, "page_ready", {}), {"ok": True, "value": None},
                 "the host answers after the refusals")

    # A frame of another origin is reported as such, even when it presents the right key.
    driver.execute("""
var frame = document.createElement("iframe");
frame.id = "sandboxed";
frame.setAttribute("sandbox", "allow-scripts");
frame.srcdoc = "<p>frame</p>";
document.body.appendChild(frame);""")
    driver.wait_for("var f = document.getElementById('sandboxed'); "
                    "return !!(f && f.contentDocument === null);")
    frame = driver.execute("return document.getElementById('sandboxed')")
    driver.command("POST", "/frame", {"id": frame})
    checks.equal(driver.execute("return window.__LUMIVANE_INTERNALS__ === undefined"), True,
                 "no bridge in a subframe")
    checks.equal(driver.execute("return !!(window.webkit && window.webkit.messageHandlers"
                                " && window.webkit.messageHandlers.lumivane)"), False,
                 "no message handler in a subframe")
    checks.equal(driver.execute("return '__LUMIVANE_POST__' in window"), False,
                 "no way to the host's messages in a subframe")
    # The host refuses it (it sees the frame's own origin, "null"); the answer carries the page's
    # origin, so the frame cannot even read the refusal.
    checks.check("error" in driver.execute_async(RAW_IPC, "page_ready", key),
                 "a call from a frame of another origin gets no answer")
    driver.command("POST", "/frame", {"id": None})

    # Events: what one window's page emits reaches the page of another window.
    main_handle = driver.command("GET", "/window")
    other = driver.command("POST", "/window/new", {"type": "window"})["handle"]
    driver.command("POST", "/window", {"handle": other})
    driver.navigate(APP_URL + "menubar.html")
    label = driver.execute("return window.__LUMIVANE_INTERNALS__.metadata.currentWindow.label")
    checks.check(label not in (None, "main"), f"the second window has a label of its own ({label})")
    listened = driver.execute_async("""
var done = arguments[0];
var internals = window.__LUMIVANE_INTERNALS__;
window.__received = [];
var handler = internals.transformCallback(function (message) { window.__received.push(message.payload); });
internals.invoke("plugin:event|listen", {event: "test:ping", handler: handler})
  .then(function (id) { done({ok: true, value: id}); }, function (e) { done({ok: false, value: e}); });""")
    checks.check(listened["ok"], f"the second window listens ({listened})")
    driver.command("POST", "/window", {"handle": main_handle})
    emitted = driver.execute_async(INVOKE, "plugin:event|emit", {"event": "test:ping", "payload": {"n": 7}})
    checks.check(emitted["ok"], f"the main window emits ({emitted})")
    driver.command("POST", "/window", {"handle": other})
    checks.equal(driver.wait_for("return window.__received.length ? window.__received : null"), [{"n": 7}],
                 "the event reaches the other window's page")
    driver.command("DELETE", "/window")
    driver.command("POST", "/window", {"handle": main_handle})

    # The page does not navigate away from the program's origin.
    driver.execute("location.href = arguments[0];", outside + "/elsewhere")
    driver.execute_async("setTimeout(arguments[0], 1000);")
    checks.equal(driver.execute("return location.origin"), "lumivane-app://localhost",
                 "a navigation to another origin is refused")
    checks.check("/elsewhere" not in Requests.seen, "the refused navigation sent no request")


if __name__ == "__main__":
    desktop_test(main)
