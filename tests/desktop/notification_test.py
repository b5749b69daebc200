"""A notification the page sends through the host reaches the desktop's notification server."""

import os
import subprocess
import sys
import tempfile
import time

from desktop_support import APP_URL, Checks, Driver, PrivateHome, require_display, wait_until_gone

NOTIFY = """
var done = arguments[arguments.length - 1];
window.__LUMIVANE_INTERNALS__.invoke("plugin:notification|notify",
    {options: {title: "Water the plants", body: "Due now", sound: "message-new-instant"}})
  .then(function (value) { done({ok: true, value: value}); }, function (error) { done({ok: false, value: error}); });
"""


def main():
    require_display()
    program = sys.argv[1]
    checks = Checks()
    home = PrivateHome()
    # Our own notification server with a plain configuration; -print writes what it is shown.
    config = os.path.join(home.path, "dunstrc")
    with open(config, "w") as f:
        f.write("[global]\n    timeout = 0\n")
    shown = tempfile.TemporaryFile(mode="w+")
    server = subprocess.Popen(["dunst", "-config", config, "-print"], env=home.env, stdout=shown,
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            answer = driver.execute_async(NOTIFY)
            checks.equal(answer, {"ok": True, "value": None}, "the host takes the notification")
            deadline = time.monotonic() + 10
            text = ""
            while time.monotonic() < deadline:
                shown.seek(0)
                text = shown.read()
                if "Water the plants" in text:
                    break
                time.sleep(0.1)
            checks.check("Water the plants" in text,
                         "the notification server shows the title")
            checks.check("Due now" in text, "the notification server shows the body")
        finally:
            driver.close()
    finally:
        server.terminate()
        server.wait(timeout=10)
        wait_until_gone(program, home)
        home.remove()
    checks.exit()


if __name__ == "__main__":
    main()
