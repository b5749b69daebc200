"""The notification-area icon and its panel in the real program: switched on from the page, the icon
sits in an XEmbed tray (trayer) or, where a StatusNotifierItem watcher runs, on the session bus; a
left click shows the panel beside it, a second one hides it; closing the main window only hides it;
the menu's quit ends the program with 0."""

import os
import re
import stat
import subprocess
import time

from desktop_support import APP_URL, Desktop, Watcher, call_item, desktop_test, run, tooltip_of, wait
from x11_support import Display

SCREEN = (0, 0, 1920, 1080)
# Announced as the desktop's work area, so that the panel's placement shows it is used.
WORK_AREA = (0, 0, 1900, 1050)

SWITCH = """
var done = arguments[arguments.length - 1];
window.__LUMIVANE_INTERNALS__.invoke(arguments[0], arguments[1])
  .then(function (value) { done({ok: true, value: value}); }, function (error) { done({ok: false, value: String(error)}); });
"""
LABELS = {"open": "Open", "quit": "Quit", "tooltip": "3 left today"}


def expected_panel_position(icon):
    """Where the panel goes for an icon rectangle at scale 1 on SCREEN with WORK_AREA."""
    ix, iy, iw, ih = icon
    wx, wy, ww, wh = WORK_AREA
    pw, ph, m = 340, 520, 6
    x = max(min(ix + iw / 2 - pw / 2, wx + ww - pw - m), wx + m)
    if iy < SCREEN[1] + SCREEN[3] / 2:
        y = max(iy + ih + m, wy + m)
    else:
        y = min(iy - ph - m, wy + wh - ph - m)
    away = lambda v: int(v + 0.5) if v >= 0 else -int(-v + 0.5)
    return away(x), away(y)


def geometry(window):
    info = run("xwininfo", "-id", str(window))
    value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"),
            value("Depth"), "IsViewable" in info)


def program_windows():
    """The program's top-level windows that are shown, as (id, geometry)."""
    found = run("xdotool", "search", "--onlyvisible", "--class", "^lumivane$").split()
    return [(int(w), geometry(int(w))) for w in found]


def find_panel():
    for window, (x, y, width, height, depth, viewable) in program_windows():
        if (width, height) == (340, 520) and viewable:
            return window, (x, y, width, height, depth)
    return None


def find_main():
    for window, (x, y, width, height, depth, viewable) in program_windows():
        if (width, height) == (1280, 800) and viewable:
            return window
    return None


def stays(condition, seconds=1.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            return False
        time.sleep(0.1)
    return True


def embedded_icon():
    """The program's icon inside trayer's panel, as its absolute rectangle once it has a real size."""
    tree = run("xwininfo", "-root", "-tree", "-int")
    inside = False
    indent = None
    for line in tree.splitlines():
        if '("panel" "trayer")' in line:
            inside, indent = True, len(line) - len(line.lstrip())
            continue
        if inside and line.strip() and len(line) - len(line.lstrip()) <= indent and '"' in line:
            inside = False
        if inside and '("lumivane" "Lumivane")' in line:
            match = re.search(r"(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
            if match:
                width, height, x, y = map(int, match.groups())
                if width > 1 and height > 1:
                    return x, y, width, height
    return None


def window_state(window):
    return run("xprop", "-id", str(window), "_NET_WM_STATE", "_MOTIF_WM_HINTS")


def stacking_order():
    """The root's children, top-most first, as xwininfo lists them."""
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", run("xwininfo", "-root", "-children"), re.M)]


class Session:
    """The program under WebDriver, started through a wrapper that records its exit status."""

    def __init__(self, desktop):
        self.status_file = os.path.join(desktop.home.path, "exit-status")
        wrapper = os.path.join(desktop.home.path, "run-program")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\n"{desktop.program}" "$@"\necho $? > "{self.status_file}"\n')
        os.chmod(wrapper, stat.S_IRWXU)
        # The main page switches the feature to the user's stored choice as it starts, which would race
        # the test's own switch: the panel's page, which never switches it, stands in for it.
        self.driver = desktop.driver(APP_URL + "menubar.html", program=wrapper)

    def invoke(self, command, args):
        return self.driver.execute_async(SWITCH, command, args)

    def exit_status(self, timeout=20):
        def read():
            try:
                with open(self.status_file) as f:
                    return f.read().strip()
            except OSError:
                return None
        return wait(read, timeout)


def check_panel_at(checks, icon, what):
    panel = wait(find_panel)
    checks.check(panel is not None, f"{what}: the panel is shown")
    if not panel:
        return None
    window, (x, y, width, height, depth) = panel
    checks.equal((x, y), expected_panel_position(icon), f"{what}: the panel's position for the icon at {icon}")
    checks.equal((width, height), (340, 520), f"{what}: the panel's size")
    checks.equal(depth, 32, f"{what}: the panel has an alpha channel")
    state = window_state(window)
    checks.check("_NET_WM_STATE_ABOVE" in state, f"{what}: the panel stays above other windows")
    checks.check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"{what}: the panel is not in the taskbar list")
    checks.check("_NET_WM_STATE_STICKY" in state, f"{what}: the panel is on every workspace")
    checks.check(re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0", state) is not None,
                 f"{what}: the panel has no frame or title bar ({state.strip()})")
    main = find_main()
    order = stacking_order()
    if main in order and window in order:
        checks.check(order.index(window) < order.index(main), f"{what}: the panel lies above the main window")
    return window


def quit_from_menu(checks, session, open_menu, what):
    before = {w for w, _ in program_windows()}
    open_menu()
    menu = wait(lambda: [w for w, _ in program_windows() if w not in before])
    checks.check(bool(menu), f"{what}: a right click opens the menu")
    # The last item is "quit": Up from no selection reaches it.
    run("xdotool", "key", "Up", "Return")
    checks.equal(session.exit_status(), "0", f"{what}: the menu's quit ends the program with 0")


def with_work_area(desktop):
    """Announces WORK_AREA as the desktop's work area until the desktop is left."""
    display = Display()
    desktop.callback(display.close)
    display.announce_work_area(*WORK_AREA)
    return display


def xembed(desktop, checks):
    display = with_work_area(desktop)
    desktop.helper(["xcompmgr"], stderr=subprocess.DEVNULL)
    desktop.helper(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--heighttype", "pixel", "--height", "24", "--transparent", "false", "--SetDockType", "true",
                    "--expand", "false"], stderr=subprocess.DEVNULL)
    session = Session(desktop)
    checks.equal(session.invoke("set_menu_bar", {"on": True, "labels": LABELS}), {"ok": True, "value": None},
                 "XEmbed: the page switches the feature on")
    icon = wait(embedded_icon)
    checks.check(icon is not None, "XEmbed: the icon is embedded in the tray")
    if not icon:
        return
    checks.check(find_panel() is None, "XEmbed: the panel is made hidden")

    x, y, width, height = icon
    click = lambda button: run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click",
                               str(button))
    click(1)
    panel = check_panel_at(checks, icon, "XEmbed")
    if panel:
        click(1)
        checks.check(wait(lambda: find_panel() is None, 10), "XEmbed: a second click hides the panel")
        checks.check(stays(lambda: find_panel() is None), "XEmbed: the panel stays hidden")

    main = find_main()
    checks.check(main is not None, "XEmbed: the main window is shown")
    if main:
        display.ask_to_close(main)
        checks.check(wait(lambda: find_main() is None, 10), "XEmbed: closing the main window hides it")
        checks.check(stays(lambda: session.exit_status(0.1) is None),
                     "XEmbed: the program goes on with the main window hidden")

    quit_from_menu(checks, session, lambda: click(3), "XEmbed")


def notifier_item(desktop, checks):
    with_work_area(desktop)
    desktop.helper(["xcompmgr"], stderr=subprocess.DEVNULL)
    watcher = Watcher(desktop)
    checks.check(watcher.ready, "StatusNotifierItem: the watcher stand-in owns its name")
    if not watcher.ready:
        return
    session = Session(desktop)
    checks.equal(session.invoke("set_menu_bar", {"on": True, "labels": LABELS}), {"ok": True, "value": None},
                 "StatusNotifierItem: the page switches the feature on")
    service = watcher.next_item()
    checks.check(service is not None, "StatusNotifierItem: the icon registers with the watcher")
    if not service:
        return
    checks.check("3 left today" in tooltip_of(service), "StatusNotifierItem: the icon carries the tooltip")
    session.invoke("menu_bar_count", {"tooltip": "2 left today"})
    checks.check("2 left today" in tooltip_of(service), "StatusNotifierItem: the count changes the tooltip")

    # The host's left click gives only the click point.
    point = (1700, 1040)
    call_item(service, "org.kde.StatusNotifierItem.Activate", *point)
    check_panel_at(checks, (*point, 0, 0), "StatusNotifierItem")
    call_item(service, "org.kde.StatusNotifierItem.Activate", *point)
    checks.check(wait(lambda: find_panel() is None, 10), "StatusNotifierItem: a second click hides the panel")
    checks.check(stays(lambda: find_panel() is None), "StatusNotifierItem: the panel stays hidden")

    def open_menu():
        run("xdotool", "mousemove", *map(str, point))
        call_item(service, "org.kde.StatusNotifierItem.ContextMenu", *point)
    quit_from_menu(checks, session, open_menu, "StatusNotifierItem")


def main(desktop, checks):
    xembed(desktop, checks)
    # Each tray in a desktop of its own: the XEmbed tray and its program end before the other begins.
    desktop.close()
    with Desktop(desktop.program) as other:
        notifier_item(other, checks)


if __name__ == "__main__":
    desktop_test(main)
