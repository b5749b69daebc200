"""On the website the app icon is the page's two head links: the stored choice decides them at boot,
the settings' picker changes them, and no image is fetched for a host."""

import time

from browser_support import RECORD_VIOLATIONS, website_test

LINKS = """
var icon = document.querySelector('link[rel="icon"]'), touch = document.querySelector('link[rel="apple-touch-icon"]');
return {icon: icon && [icon.getAttribute('href'), icon.getAttribute('type'), icon.getAttribute('sizes')],
        touch: touch && touch.getAttribute('href'),
        count: document.querySelectorAll('link[rel="icon"], link[rel="apple-touch-icon"]').length,
        stored: localStorage.getItem('lumivane.appIcon')};
"""
DOCK_IMAGES = """
return performance.getEntriesByType('resource').map(function (e) { return new URL(e.name).pathname; })
  .filter(function (p) { return /-dock-512\\.png$/.test(p); });
"""

# (the stored choice, the icon in effect at boot)
BOOT_CASES = [
    (None, "cobalt"),
    ("violet", "violet"),
    # Earned by the account's age: nobody is signed in.
    ("sapphire", "cobalt"),
    # Earned by the level: applied at boot whatever the level.
    ("diamond", "diamond"),
    ("no-such-icon", "cobalt"),
]


def links_of(icon, stored):
    return {"icon": [f"/app-icons/{icon}-64.png", "image/png", "32x32"], "touch": f"/app-icons/{icon}-512.png",
            "count": 2, "stored": stored}


def main(world, checks):
    profile = world.profile()
    site = world.serve()
    browser = world.browser(profile, languages="en-US,en")
    browser.before_page_scripts(RECORD_VIOLATIONS)
    for stored, effect in BOOT_CASES:
        browser.navigate(site.url + "/")
        browser.wait_today()
        browser.execute("localStorage.removeItem('lumivane.appIcon');"
                        " if (arguments[0]) localStorage.setItem('lumivane.appIcon', arguments[0]);", stored)
        browser.execute("location.reload()")
        browser.wait_today()
        checks.equal(browser.wait_for("var l = document.querySelector('link[rel=\"icon\"]');"
                                      " return l && l.getAttribute('href') !== '/favicon-32.png' && true;"), True,
                     f"stored {stored!r}: the boot sets the page icon")
        checks.equal(browser.execute(LINKS), links_of(effect, stored), f"stored {stored!r}: the page's links")

    # Pick an icon in the settings.
    browser.navigate(site.url + "/")
    browser.wait_today()
    browser.execute("localStorage.removeItem('lumivane.appIcon'); location.reload();")
    browser.wait_today()
    browser.click(".app__rail-item[aria-label='Settings']")
    browser.wait_for("return !!document.querySelector('.app-icon-picker')")
    locked = browser.execute("return ['sapphire', 'emerald', 'diamond', 'violet'].map(function (id) {"
                             " return document.querySelector('[data-icon=\"' + id + '\"]').disabled; })")
    checks.equal(locked, [True, True, True, False], "icons not earned yet cannot be picked")
    browser.click(".app-icon-picker__option[data-icon='forest']")
    time.sleep(0.3)
    checks.equal(browser.execute(LINKS), links_of("forest", "forest"), "a picked icon becomes the page's icons")
    checks.equal(browser.execute("return document.querySelector('[data-icon=\"forest\"]')"
                                 ".getAttribute('aria-checked')"), "true", "the picker marks the icon")
    for size in (64, 512):
        status = browser.execute_async("var done = arguments[1]; fetch(arguments[0])"
                                       ".then(function (r) { done([r.status, r.headers.get('content-type')]); },"
                                       " function (e) { done(String(e)); });", f"/app-icons/forest-{size}.png")
        checks.equal(status, [200, "image/png"], f"the website serves the {size}-pixel image")
    browser.execute("location.reload()")
    browser.wait_today()
    time.sleep(0.3)
    checks.equal(browser.execute(LINKS), links_of("forest", "forest"), "the pick survives a reload")
    checks.equal(browser.execute(DOCK_IMAGES), [], "no image is fetched for a host")
    checks.equal(browser.execute("return window.__violations"), [], "nothing is refused by the page's policy")


if __name__ == "__main__":
    website_test(main)
