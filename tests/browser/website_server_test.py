"""The website's server: the built files with the program's page policy adapted to a web origin, the
build's _headers, the application's page for page routes, and nothing from outside the build."""

import base64
import hashlib
import http.client
import json
import os
import shutil
import subprocess
import tempfile

from browser_support import REPO, website_test

HOST_ONLY = {"ipc:", "http://ipc.localhost"}


def fetch(site, path, method="GET"):
    host, port = site.url.split("//")[1].split(":")
    connection = http.client.HTTPConnection(host, int(port), timeout=10)
    try:
        connection.putrequest(method, path, skip_accept_encoding=True)
        connection.endheaders()
        response = connection.getresponse()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
    finally:
        connection.close()


def directives(policy):
    found = {}
    for part in policy.split(";"):
        words = part.split()
        if words:
            found[words[0]] = set(words[1:])
    return found


def expected_policy(dist):
    with open(os.path.join(REPO, "config", "lumivane.conf.json")) as f:
        configured = json.load(f)["app"]["security"]["csp"]
    expected = {d[0]: set(d[1:]) - HOST_ONLY for d in configured}
    hashes = set()
    for folder, _, files in os.walk(dist):
        for name in files:
            if name.endswith(".js") or name.endswith(".mjs"):
                with open(os.path.join(folder, name), "rb") as f:
                    hashes.add("'sha256-" + base64.b64encode(hashlib.sha256(f.read()).digest()).decode() + "'")
    expected["script-src"] = expected.get("script-src", set()) | {"'self'"} | hashes
    return expected


def main(world, checks):
    folder = tempfile.mkdtemp(prefix="lumivane-website-")
    world.callback(shutil.rmtree, folder, ignore_errors=True)
    served = os.path.join(folder, "dist")
    shutil.copytree(world.dist, served)
    with open(os.path.join(folder, "secret.txt"), "w") as f:
        f.write("outside the build")
    os.symlink(os.path.join(folder, "secret.txt"), os.path.join(served, "linked.txt"))
    os.symlink(folder, os.path.join(served, "linked-folder"))
    os.symlink("_headers", os.path.join(served, "rules.txt"))
    os.symlink("../index.html", os.path.join(served, "assets", "linked-page.html"))
    site = world.serve(served)
    with open(os.path.join(served, "index.html"), "rb") as f:
        index = f.read()
    main_script = next(n for n in os.listdir(os.path.join(served, "assets")) if n.startswith("main-"))

    status, headers, body = fetch(site, "/")
    checks.equal((status, headers.get("content-type"), body), (200, "text/html; charset=utf-8", index), "the main page")
    policy = directives(headers.get("content-security-policy", ""))
    checks.equal(policy, expected_policy(served), "the page policy is the program's, without the host's channel")
    checks.check(not any(s in HOST_ONLY for sources in policy.values() for s in sources), "no host channel source")
    checks.equal([headers.get(h) for h in ("x-content-type-options", "x-frame-options", "referrer-policy")],
                 ["nosniff", "DENY", "strict-origin-when-cross-origin"], "the build's headers for every file")

    # (path, status, content type, what the body is, what)
    cases = [
        ("/auth/callback?code=abc", 200, "text/html; charset=utf-8", index, "the sign-in return path"),
        ("/import/microsoft/?code=a&state=b", 200, "text/html; charset=utf-8", index, "the import return path"),
        ("/some/page/route", 200, "text/html; charset=utf-8", index, "any page route"),
        (f"/assets/{main_script}", 200, "text/javascript", None, "a built script"),
        ("/manifest.webmanifest", 200, "application/manifest+json", None, "the manifest"),
        ("/favicon-32.png", 200, "image/png", None, "an icon"),
        ("/assets/main-gone.js", 404, "text/plain", None, "a missing script is no page"),
        ("/missing.png", 404, "text/plain", None, "a missing file"),
        ("/_headers", 404, "text/plain", None, "the hosting rules are not served"),
        ("/_redirects", 404, "text/plain", None, "the redirect rules are not served"),
        ("/_headers/", 404, "text/plain", None, "the hosting rules behind a slash"),
        ("/_redirects/", 404, "text/plain", None, "the redirect rules behind a slash"),
        ("/rules.txt", 404, "text/plain", None, "a link to the hosting rules"),
        ("/../secret.txt", 404, "text/plain", None, "a path above the build"),
        ("/%2e%2e/secret.txt", 404, "text/plain", None, "an encoded path above the build"),
        ("/..%2fsecret.txt", 404, "text/plain", None, "an encoded slash above the build"),
        ("/linked.txt", 404, "text/plain", None, "a link to a file outside the build"),
        ("/linked-folder/secret.txt", 404, "text/plain", None, "a link to a folder outside the build"),
        ("/index.html%00.png", 404, "text/plain", None, "a NUL byte"),
        ("/%E0%A4%A", 404, "text/plain", None, "a broken escape"),
        ("/..\\secret.txt", 404, "text/plain", None, "a backslash"),
        ("/.well-known/apple-app-site-association", 200, "application/json", None, "the build's rules name the type"),
        ("/.well-known/assetlinks.json", 200, "application/json", None, "a type from the extension"),
    ]
    for path, want_status, want_type, want_body, what in cases:
        status, headers, body = fetch(site, path)
        checks.equal((status, headers.get("content-type")), (want_status, want_type), f"{what} ({path})")
        if want_body is not None:
            checks.check(body == want_body, f"{what}: the application's page")
        if status == 404:
            checks.check(b"outside the build" not in body, f"{what}: nothing from outside")
    checks.equal(fetch(site, f"/assets/{main_script}")[1].get("cache-control"), "public, max-age=31536000, immutable",
                 "built files are kept by browsers")
    checks.equal(fetch(site, "/sw.js")[1].get("cache-control"), "no-cache", "the worker is always checked")
    # The rules follow the file served, however the request names it: the page is never kept for a year.
    for path, what in [
        ("/assets/..%2findex.html", "an encoded slash out of the built files"),
        ("/assets/%2e%2e/index.html", "encoded dots out of the built files"),
        ("/assets/../index.html", "dot segments out of the built files"),
        ("/assets/linked-page.html", "a link among the built files"),
    ]:
        status, headers, body = fetch(site, path)
        checks.equal((status, headers.get("content-type"), headers.get("cache-control")),
                     (200, "text/html; charset=utf-8", None), f"{what} ({path})")
        checks.check(body == index and "content-security-policy" in headers, f"{what}: the page with its policy")
    checks.equal(fetch(site, f"/assets/%2e/{main_script}")[1].get("cache-control"),
                 "public, max-age=31536000, immutable", "a built file named through a dot segment")
    checks.check("content-security-policy" in fetch(site, "/menubar.html")[1], "the panel page has its policy too")

    status, headers, body = fetch(site, "/", "HEAD")
    checks.equal((status, body, headers.get("content-length")), (200, b"", str(len(index))), "HEAD")
    status, headers, _ = fetch(site, "/", "POST")
    checks.equal((status, headers.get("allow")), (405, "GET, HEAD"), "other methods are refused")

    site.close()

    serve = ["node", os.path.join(REPO, "tools", "serve_web.mjs")]
    empty = os.path.join(folder, "empty")
    os.makedirs(empty)
    for arguments, code, message, what in [
        (["--port", "0", empty], 1, "no index.html in", "a folder without a build"),
        (["--port", "99999", served], 2, "not a port", "a port out of range"),
        (["--port"], 2, "--port needs a value", "an option without its value"),
        (["--verbose", served], 2, "unknown option", "an unknown option"),
    ]:
        run = subprocess.run(serve + arguments, capture_output=True, text=True, timeout=30)
        checks.check(run.returncode == code and message in run.stderr, f"{what}: {run.returncode} {run.stderr.strip()!r}")


if __name__ == "__main__":
    website_test(main)
