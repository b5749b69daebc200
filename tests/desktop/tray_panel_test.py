"""The notification-area icon and its panel in the real program: switched on from the page, the icon
sits in an XEmbed tray (trayer) or, where a StatusNotifierItem watcher runs, on the session bus; a
left click shows the panel beside it, a second one hides it; closing the main window only hides it;
the menu's quit ends the program with 0. The StatusNotifierItem is tried in a real tray bar
(status-notifier-watcher and gtk-sni-tray-standalone); the stand-in watcher serves only for what
that host never does (calling ContextMenu)."""

import os
import re
import shutil
import stat
import subprocess
import time

from desktop_support import (APP_URL, ENTER, Desktop, Watcher, call_item, desktop_test, end_process, run, tooltip_of,
                             wait)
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

    def __init__(self, desktop, page=APP_URL + "menubar.html"):
        self.status_file = os.path.join(desktop.home.path, "exit-status")
        wrapper = os.path.join(desktop.home.path, "run-program")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\n"{desktop.program}" "$@"\necho $? > "{self.status_file}"\n')
        os.chmod(wrapper, stat.S_IRWXU)
        # The main page switches the feature to the user's stored choice as it starts, which would race
        # the test's own switch: the panel's page, which never switches it, stands in for it unless the
        # test switches the feature as a user does.
        self.driver = desktop.driver(page, program=wrapper)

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
    # The mouse's side buttons (back and forward) are no click on the icon.
    for button in (8, 9):
        click(button)
        checks.check(stays(lambda: find_panel() is None), f"XEmbed: button {button} leaves the panel hidden")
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


def click_while_switching_off(desktop, checks):
    """A click on the icon can wait in the program's queue while the page switches the feature off: it
    must build no panel, so that closing the main window afterwards ends the program. When the click
    lands in the queue cannot be chosen from outside: each round sends it a little later."""
    with_work_area(desktop)
    desktop.helper(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--heighttype", "pixel", "--height", "24", "--transparent", "false", "--SetDockType", "true",
                    "--expand", "false"], stderr=subprocess.DEVNULL)
    session = Session(desktop)
    for round in range(6):
        on = session.invoke("set_menu_bar", {"on": True, "labels": LABELS})
        icon = wait(embedded_icon)
        checks.check(on == {"ok": True, "value": None} and icon is not None,
                     f"switching off: round {round}: the icon is embedded")
        if not icon:
            return
        x, y, width, height = icon
        run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2))
        clicker = subprocess.Popen(["xdotool", "sleep", f"{round * 0.004:.3f}", "click", "1"])
        session.invoke("set_menu_bar", {"on": False, "labels": LABELS})
        clicker.wait()
        checks.check(wait(lambda: find_panel() is None, 10) and stays(lambda: find_panel() is None),
                     f"switching off: round {round}: no panel is left shown")
    main = wait(find_main)
    checks.check(main is not None, "switching off: the main window is shown")
    if not main:
        return
    display = Display()
    desktop.callback(display.close)
    display.ask_to_close(main)
    checks.check(session.exit_status(30) is not None,
                 "switching off: closing the main window ends the program, no panel keeps it running")


WATCHER_NAME = "org.kde.StatusNotifierWatcher"


def bus_call(destination, path, method, *args):
    return run("gdbus", "call", "--session", "--timeout", "5", "--dest", destination, "--object-path", path,
               "--method", method, *args)


def name_owned(name):
    return "true" in bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              name)


def watcher_property(name):
    return bus_call(WATCHER_NAME, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", WATCHER_NAME,
                    name)


def registered_items():
    return re.findall(r"'([^']+)'", watcher_property("RegisteredStatusNotifierItems"))


def tray_bar():
    """The real host's bar, as (x, y, width, height), once it is shown."""
    for window in run("xdotool", "search", "--onlyvisible", "--name", "^gtk-sni-tray-standalone$").split():
        x, y, width, height, _, viewable = geometry(int(window))
        if viewable and width > 100:
            return x, y, width, height
    return None


def shown_windows():
    found = set()
    for window in stacking_order():
        try:
            x, y, width, height, _, viewable = geometry(window)
        except AttributeError:
            continue
        if viewable:
            found.add((window, width, height))
    return found


def real_host(desktop, checks):
    """The icon in a tray bar that nobody here wrote, switched on as a user does."""
    missing = [name for name in ("status-notifier-watcher", "gtk-sni-tray-standalone") if not shutil.which(name)]
    checks.check(not missing, f"real host: its programs are installed (missing: {missing})")
    if missing:
        return
    with_work_area(desktop)
    watcher = desktop.helper(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    checks.check(wait(lambda: name_owned(WATCHER_NAME), 60), "real host: the watcher owns its name")
    desktop.helper(["gtk-sni-tray-standalone", "--bottom", "--end", "-s", "32"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    checks.check(wait(lambda: "true" in watcher_property("IsStatusNotifierHostRegistered"), 60),
                 "real host: the tray bar registers as the host")
    bar = wait(tray_bar, 60)
    checks.check(bar is not None, "real host: the tray bar is shown")
    if not bar:
        return

    # What the host and the item say to each other, to show later what the host's menu holds.
    traffic = os.path.join(desktop.home.path, "bus-traffic")
    log = open(traffic, "w")
    desktop.callback(log.close)
    spy = desktop.helper(["dbus-monitor", "--session"], stdout=log, stderr=subprocess.DEVNULL)
    checks.check(wait(lambda: os.path.getsize(traffic) > 0, 30), "real host: the bus is watched")

    # The user's choice is stored, then the page starts with it and switches the feature on.
    session = Session(desktop, page=APP_URL)
    session.driver.execute("localStorage.setItem('lumivane.menuBar', '1');")
    session.driver.navigate(APP_URL)
    items = wait(registered_items, 60)
    checks.check(len(items) == 1, f"real host: the icon registers with the watcher ({items})")
    if not items:
        return
    service = items[0].split("/")[0]

    # The host shows the item once it has read it, its menu among the rest.
    def traffic_so_far():
        log.flush()
        with open(traffic, errors="replace") as read:
            return read.read()
    checks.check(wait(lambda: "member=GetLayout" in traffic_so_far(), 60), "real host: the host reads the menu's layout")

    # The icon sits at the bar's right end; the host's left click gives the pointer's position. Clicks
    # come a second apart, so that the host never takes two for a double click.
    bx, by, bwidth, bheight = bar
    point = (bx + bwidth - 16, by + bheight // 2)

    def click(button):
        time.sleep(1)
        run("xdotool", "mousemove", *map(str, point), "click", str(button))

    def show_panel():
        # The host may still be drawing the icon it has just read: a click that found none is repeated.
        for _ in range(3):
            click(1)
            if wait(find_panel, 10):
                return True
        return False
    checks.check(show_panel(), "real host: a left click on the icon shows the panel")
    check_panel_at(checks, (*point, 0, 0), "real host")
    click(1)
    checks.check(wait(lambda: find_panel() is None, 10), "real host: a second click hides the panel")

    # A new count: the tooltip follows and the host is told.
    monitor = desktop.helper(["gdbus", "monitor", "--session", "--dest", service], stdout=subprocess.PIPE, text=True)
    time.sleep(1)
    checks.check(session.driver.wait_for("return !!document.querySelector('.quick-add__input')", timeout=30),
                 "real host: the Today list shows")
    session.driver.type_into(".quick-add__input", "Water the plants" + ENTER)
    checks.check(wait(lambda: "1 thing left today" in tooltip_of(service), 30),
                 f"real host: the item's tooltip counts the new task ({tooltip_of(service).strip()})")
    time.sleep(1)
    end_process(monitor)
    heard = monitor.stdout.read()
    checks.check("NewToolTip" in heard, "real host: the item announces its new tooltip")

    # The desktop's panel restarts: a new watcher, and the item registers with it again.
    end_process(watcher)
    checks.check(wait(lambda: not name_owned(WATCHER_NAME), 20), "real host: the watcher has gone")
    desktop.helper(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    checks.check(wait(lambda: name_owned(WATCHER_NAME), 60), "real host: a new watcher owns the name")
    again = wait(registered_items, 60)
    checks.equal(again, items, "real host: the item registers with the new watcher")
    click(1)
    checks.check(wait(find_panel) is not None, "real host: after the restart a left click still shows the panel")
    click(1)
    checks.check(wait(lambda: find_panel() is None, 10), "real host: and a second one hides it")

    # A right click: the host shows the menu it read over DBusMenu (an empty one measures 50 x 8).
    before = shown_windows()
    click(3)
    menu = wait(lambda: [w for w in shown_windows() - before if w[1] > 50 and w[2] > 8], 20)
    checks.check(bool(menu), f"real host: a right click shows a menu of entries ({menu})")
    end_process(spy)
    layouts = traffic_so_far()
    for text in ("Open Lumivane", "Quit Lumivane"):
        checks.check(f'string "{text}"' in layouts, f"real host: the menu's entries carry the text {text!r}")
    # The last entry is quit: Up from no selection reaches it.
    run("xdotool", "key", "Up", "Return")
    checks.equal(session.exit_status(30), "0", "real host: the menu's quit ends the program with 0")


def stand_in_host(desktop, checks):
    """What the real host never does: a host that calls ContextMenu gets the menu popped up."""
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
    point = (1700, 1040)

    def open_menu():
        run("xdotool", "mousemove", *map(str, point))
        call_item(service, "org.kde.StatusNotifierItem.ContextMenu", *point)
    quit_from_menu(checks, session, open_menu, "StatusNotifierItem")


def main(desktop, checks):
    xembed(desktop, checks)
    # Each tray in a desktop of its own: the tray and its program end before the next begins.
    desktop.close()
    for part in (click_while_switching_off, real_host, stand_in_host):
        with Desktop(desktop.program) as other:
            part(other, checks)


if __name__ == "__main__":
    desktop_test(main)
