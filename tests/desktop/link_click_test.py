"""A click on a link that opens a new context hands web links to the desktop's default handler and
leaves the page where it was; a link of another scheme stays with the webview."""

import os
import stat
import sys
import time

from desktop_support import APP_URL, Checks, Driver, PrivateHome, require_display

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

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


def install_browser(home):
    """A stand-in default browser: writes every address it is given to a file."""
    seen = os.path.join(home.path, "opened.txt")
    script = os.path.join(home.path, "fake-browser")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{seen}'\n")
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(home.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "fake-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake Browser\n"
                f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n")
    with open(os.path.join(home.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n"
                "x-scheme-handler/http=fake-browser.desktop\n")
    return seen


def opened(seen):
    try:
        with open(seen) as f:
            return [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        return []


def click(driver, element_id):
    found = driver.command("POST", "/element", {"using": "css selector", "value": f"#{element_id}"})
    driver.command("POST", f"/element/{found[ELEMENT]}/click", {})


def main():
    require_display()
    program = sys.argv[1]
    checks = Checks()
    home = PrivateHome()
    seen = install_browser(home)
    try:
        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            driver.wait_for("return !!document.querySelector('#root *')")
            driver.execute(ADD_LINK, "web-link", "https://example.test/page?x=1", 10)
            driver.execute(ADD_LINK, "file-link", "file:///etc/hostname", 60)

            click(driver, "web-link")
            deadline = time.monotonic() + 10
            while not opened(seen) and time.monotonic() < deadline:
                time.sleep(0.1)
            checks.equal(opened(seen), ["https://example.test/page?x=1"], "the web link opens in the default browser")
            checks.equal(driver.execute("return location.href"), APP_URL, "the page stays where it was")
            checks.equal(driver.execute("return window.__stay"), 42, "the page was not reloaded")

            click(driver, "file-link")
            time.sleep(1.0)
            checks.equal(opened(seen), ["https://example.test/page?x=1"], "the file link is not handed to the opener")
            checks.equal(driver.execute("return location.href"), APP_URL, "the page still stays where it was")
        finally:
            driver.close()
    finally:
        home.remove()
    checks.exit()


if __name__ == "__main__":
    main()
