"""The main window keeps its placement across starts, and a second launch hands over to the
running instance and brings its window forward."""

import json
import os
import re
import subprocess
import time

from desktop_support import desktop_test, program_processes


def main_window(process, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumivane$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def window_info(window):
    return subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10).stdout


def geometry(window):
    info = window_info(window)
    value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))


def read_place(path, expected, timeout=10):
    deadline = time.monotonic() + timeout
    place = None
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8") as file:
                place = file.read()
            if json.loads(place) == expected:
                break
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    return place


def main(desktop, checks):
    program, home = desktop.program, desktop.home
    place_file = os.path.join(desktop.env["XDG_CONFIG_HOME"], "app.lumivane.desktop", "window-place.json")
    first = desktop.launch()
    window = main_window(first)
    checks.check(window is not None, "the main window comes up")
    if window is None:
        checks.exit()

    subprocess.run(["xdotool", "windowmove", window, "100", "80"], check=True)
    expected = {"x": 100, "y": 80, "width": 1280, "height": 800}
    checks.equal(read_place(place_file, expected), json.dumps(expected, separators=(",", ":")),
                 "moving the window writes window-place.json")

    # Hidden behind the program's back, so that coming forward can be seen.
    subprocess.run(["xdotool", "windowunmap", window], check=True)
    second = subprocess.run([program, "lumivane://auth?code=x"], env=desktop.env, timeout=30)
    checks.equal(second.returncode, 0, "a second launch exits with 0")
    checks.equal(len(program_processes(program, home)), 1, "only the first instance keeps running")
    deadline = time.monotonic() + 10
    while "IsViewable" not in window_info(window) and time.monotonic() < deadline:
        time.sleep(0.1)
    checks.check("IsViewable" in window_info(window), "the first instance's window is shown again")
    focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    checks.equal(focus, window, "the first instance's window has the focus")
    desktop.stop(first)

    # Ended without its own clean-up: the next start still becomes the running instance.
    again = desktop.launch()
    window = main_window(again)
    checks.check(window is not None, "the program starts again")
    if window is not None:
        time.sleep(0.5)
        checks.equal(geometry(window), (100, 80, 1280, 800), "a restart puts the window back")


if __name__ == "__main__":
    desktop_test(main)
