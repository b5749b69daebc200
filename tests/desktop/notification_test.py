"""A notification the page sends through the host reaches the desktop's notification server."""

import os
import subprocess
import tempfile
import time

from desktop_support import desktop_test

NOTIFY = """
var done = arguments[arguments.length - 1];
window.__LUMIVANE_INTERNALS__.invoke("plugin:notification|notify",
    {options: {title: "Water the plants", body: "Due now", sound: "message-new-instant"}})
  .then(function (value) { done({ok: true, value: value}); }, function (error) { done({ok: false, value: error}); });
"""


def main(desktop, checks):
    # Our own notification server with a plain configuration; -print writes what it is shown.
    config = os.path.join(desktop.home.path, "dunstrc")
    with open(config, "w") as f:
        f.write("[global]\n    timeout = 0\n")
    shown = desktop.enter_context(tempfile.TemporaryFile(mode="w+"))
    desktop.helper(["dunst", "-config", config, "-print"], stdout=shown, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    with desktop.driven() as driver:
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


if __name__ == "__main__":
    desktop_test(main)
