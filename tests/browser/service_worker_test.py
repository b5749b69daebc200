"""On the website the page registers the offline service worker "/sw.js", which lets the website open
without its server after one visit; a page that a worker already controlled reloads once when a newer
worker takes over, and a first visit is not reloaded."""

import os
import shutil
import time

from browser_support import website_test

# Counts the page's loads in this tab.
COUNT_LOADS = "sessionStorage.setItem('loads', String(Number(sessionStorage.getItem('loads') || 0) + 1));"
LOADS = "return Number(sessionStorage.getItem('loads'))"

WORKER = """
var done = arguments[0];
navigator.serviceWorker.ready.then(function (r) {
  done({script: r.active && r.active.scriptURL, scope: r.scope});
}, function (e) { done(String(e)); });
"""
CACHES = """
var done = arguments[0];
caches.keys().then(function (names) {
  return Promise.all(names.map(function (n) {
    return caches.open(n).then(function (c) { return c.keys(); }).then(function (keys) {
      return [n, keys.map(function (k) { return new URL(k.url).pathname; })];
    });
  }));
}).then(done, function (e) { done(String(e)); });
"""


def main(world, checks):
    profile = world.profile()
    # A copy of the build, so that a newer worker can be put in its place.
    served = os.path.join(profile.path, "dist")
    shutil.copytree(world.dist, served)
    site = world.serve(served)
    port = int(site.url.rsplit(":", 1)[1])
    browser = world.browser(profile, languages="en-US,en")
    browser.before_page_scripts(COUNT_LOADS)
    browser.navigate(site.url + "/")
    checks.check(browser.wait_today(), "the Today list shows")
    browser.execute("window.__stay = 42;")
    worker = browser.execute_async(WORKER) or {}
    checks.equal([worker.get("script"), worker.get("scope")], [site.url + "/sw.js", site.url + "/"],
                 "the page registers /sw.js for the whole site")
    checks.check(browser.wait_for("return !!navigator.serviceWorker.controller"),
                 "the worker takes control of the page")
    time.sleep(1)
    checks.equal(browser.execute("return [window.__stay, Number(sessionStorage.getItem('loads'))]"), [42, 1],
                 "a first visit is not reloaded when the worker takes control")

    browser.execute("location.reload()")
    checks.check(browser.wait_today(), "the reloaded page shows the Today list")
    cached = dict(browser.execute_async(CACHES) or [])
    shell = cached.get("lumivane-shell-v1", [])
    checks.check("/index.html" in shell and any(p.startswith("/assets/main-") for p in shell),
                 f"the page and its files are kept for offline use ({cached})")

    # Without its server the website still opens.
    site.close()
    browser.execute("location.reload()")
    checks.check(browser.wait_today(), "the website opens without its server")
    checks.equal(browser.execute("return document.querySelector('.today-page__title').textContent"), "Today",
                 "offline, the Today list is the whole page")

    # A newer worker takes over a controlled page: it reloads once.
    site = world.serve(served, port)
    browser.execute("location.reload()")
    browser.wait_today()
    loads = browser.execute(LOADS)
    browser.execute("window.__stay = 43;")
    with open(os.path.join(served, "sw.js"), "a") as f:
        f.write("\n// a newer worker\n")
    browser.execute_async("var done = arguments[0];"
                          " navigator.serviceWorker.getRegistration().then(function (r) { return r.update(); })"
                          ".then(function () { done(true); }, function (e) { done(String(e)); });")
    checks.check(browser.wait_for("return window.__stay !== 43 && !!document.querySelector('.quick-add__input')",
                                  timeout=15), "the page reloads when the newer worker takes over")
    time.sleep(1.5)
    checks.equal(browser.execute(LOADS), loads + 1, "it reloads once")


if __name__ == "__main__":
    website_test(main)
