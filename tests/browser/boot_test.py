"""The website boots into the Today list in a plain browser: no host globals, no host binding loaded,
nothing refused by the page's policy, and a link that opens a new context opens a new tab."""

import os
import re
import time

from browser_support import REPO, RECORD_VIOLATIONS, website_test

ADD_LINK = """
var a = document.createElement('a');
a.id = 'outside-link';
a.href = arguments[0];
a.target = '_blank';
a.rel = 'noopener noreferrer';
a.textContent = 'outside';
a.style.cssText = 'position:fixed;top:10px;left:10px;z-index:99999;font-size:20px;background:#fff';
document.body.appendChild(a);
window.__stay = 42;
"""


def allowed_scripts(dist):
    """The scripts a web page may load: those index.html names and the language catalogues."""
    with open(os.path.join(dist, "index.html")) as f:
        named = set(re.findall(r'"/assets/([^"]+\.js)"', f.read()))
    languages = {name[:-3] for name in os.listdir(os.path.join(REPO, "web", "locales")) if name.endswith(".ts")}
    return named, languages


def main(world, checks):
    profile = world.profile()
    site = world.serve()
    outside = world.outside(profile)
    browser = world.browser(profile, outside=outside, languages="en-US,en")
    browser.before_page_scripts(RECORD_VIOLATIONS)
    browser.navigate(site.url + "/")
    checks.check(browser.wait_today(), "the page boots into the Today list")
    checks.equal(browser.execute("return document.querySelector('.today-page__title').textContent"), "Today",
                 "the list's title")
    checks.equal(browser.execute("return Object.getOwnPropertyNames(window)"
                                 ".filter(function (n) { return /^__LUMIVANE/.test(n); })"), [],
                 "no host global on the page")
    time.sleep(0.5)  # let the late services start

    named, languages = allowed_scripts(world.dist)
    loaded = browser.execute("return performance.getEntriesByType('resource').map(function (e) {"
                             " return e.name; })")
    scripts = [u.rsplit("/", 1)[1] for u in loaded if re.search(r"/assets/[^/]+\.js$", u)]
    others = [s for s in scripts if s not in named and s.rsplit("-", 1)[0] not in languages]
    checks.equal(others, [], "no host binding is loaded on the web")
    checks.check(named <= set(scripts), f"the page's own scripts are loaded ({scripts})")
    checks.check(all(u.startswith(site.url + "/") for u in loaded), f"every file comes from the website ({loaded})")
    checks.equal(browser.execute("return window.__violations"), [], "nothing is refused by the page's policy")
    errors = [e for e in browser.console() if e.get("level") == "SEVERE"]
    checks.equal(errors, [], "the console shows no error")

    # A link that opens a new browsing context opens a tab of the browser and leaves the page as it was.
    outside.answers[("www.example.com", "GET", "/outside")] = (200, "<!doctype html><title>outside</title>")
    browser.execute(ADD_LINK, "https://www.example.com/outside")
    first = browser.command("GET", "/window")
    browser.click("#outside-link")
    deadline = time.monotonic() + 10
    handles = browser.command("GET", "/window/handles")
    while len(handles) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
        handles = browser.command("GET", "/window/handles")
    checks.equal(len(handles), 2, "the link opens a new tab")
    checks.equal(len(outside.wait_for("www.example.com", "/outside")), 1, "the new tab loads the link's address")
    checks.equal(browser.execute("return [location.href, window.__stay]"), [site.url + "/", 42],
                 "the page stays where it was")
    for handle in handles:
        if handle != first:
            browser.command("POST", "/window", {"handle": handle})
            checks.equal(browser.execute("return window.opener"), None, "the new tab has no way back to the page")
            browser.command("DELETE", "/window")
    browser.command("POST", "/window", {"handle": first})


if __name__ == "__main__":
    website_test(main)
