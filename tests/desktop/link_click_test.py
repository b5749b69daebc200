"""A click on a link that opens a new context hands web links to the desktop's default handler and
leaves the page where it was; a link of another scheme stays with the webview."""

import time

from desktop_support import APP_URL, desktop_test, install_default_program, logged_lines

ADD_LINK = """
var a = document.createElement("a");
a.id = arguments[0];
a.href = arguments[1];
a.target = "_blank";
a.textContent = arguments[0];
a.style.cssText = "position:fixed;top:" + arguments[2] + "px;left:10px;z-index:99999;font-size:20px;background:#fff";
document.body.appendChild(a);
window.__stay = window.__stay || 42;
return true;
"""


def main(desktop, checks):
    # A stand-in default browser.
    seen = install_default_program(desktop.home, "fake-browser", "%u", ["x-scheme-handler/http", "x-scheme-handler/https"])
    driver = desktop.driver()
    driver.wait_for("return !!document.querySelector('#root *')")
    driver.execute(ADD_LINK, "web-link", "https://example.test/page?x=1", 10)
    driver.execute(ADD_LINK, "file-link", "file:///etc/hostname", 60)

    driver.click("#web-link")
    deadline = time.monotonic() + 10
    while not logged_lines(seen) and time.monotonic() < deadline:
        time.sleep(0.1)
    checks.equal(logged_lines(seen), ["https://example.test/page?x=1"], "the web link opens in the default browser")
    checks.equal(driver.execute("return location.href"), APP_URL, "the page stays where it was")
    checks.equal(driver.execute("return window.__stay"), 42, "the page was not reloaded")

    driver.click("#file-link")
    time.sleep(1.0)
    checks.equal(logged_lines(seen), ["https://example.test/page?x=1"], "the file link is not handed to the opener")
    checks.equal(driver.execute("return location.href"), APP_URL, "the page still stays where it was")


if __name__ == "__main__":
    desktop_test(main)
