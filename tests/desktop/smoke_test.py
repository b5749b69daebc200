"""The real program starts, opens its main window and keeps running; its page reports that it drew,
so the start-up watchdog stays silent past its first stage."""

import re
import subprocess
import time

from desktop_support import desktop_test


WATCHDOG_FIRST_STAGE = 20


def window_ids(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def geometry(window):
    which = ["-root"] if window == "root" else ["-id", window]
    info = subprocess.run(["xwininfo", *which], capture_output=True, text=True, timeout=10).stdout
    value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
    return {"x": value("Absolute upper-left X"), "y": value("Absolute upper-left Y"),
            "width": value("Width"), "height": value("Height")}


def main(desktop, checks):
    started = time.monotonic()
    process = desktop.launch()
    deadline = time.monotonic() + 20
    windows = []
    while not windows and time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.2)
        windows = window_ids("Lumivane")
    checks.equal(len(windows), 1, "one window titled Lumivane")
    if windows:
        shape = geometry(windows[0])
        checks.equal((shape["width"], shape["height"]), (1280, 800), "the window's size")
        root = geometry("root")
        checks.equal((shape["x"], shape["y"]),
                     ((root["width"] - 1280) // 2, (root["height"] - 800) // 2), "the window is centred")
        hints = subprocess.run(["xprop", "-id", windows[0], "WM_NORMAL_HINTS"], capture_output=True,
                               text=True).stdout
        checks.check("minimum size: 720 by 480" in hints, "the window's minimum size is 720 x 480")
    time.sleep(2)
    checks.equal(process.poll(), None, "the program keeps running")
    # The watchdog warns after 20 s unless the page has reported that it drew.
    time.sleep(max(0.0, started + WATCHDOG_FIRST_STAGE + 4 - time.monotonic()))
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                           capture_output=True, text=True).stdout.split()
    checks.equal(len(shown), 1, "no start-up warning beside the main window past the watchdog's first stage")


if __name__ == "__main__":
    desktop_test(main)
