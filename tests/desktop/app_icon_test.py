"""The app icon chosen in the settings becomes the main window's icon (_NET_WM_ICON), and stays so
after a restart."""

import os
import struct
import subprocess
import time
import zlib

from desktop_support import desktop_test
ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "public", "app-icons")


def decode_png(path):
    """Width, height and straight RGBA bytes of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray(height * stride)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return width, height, bytes(out)


def halved(path):
    """The image at half its size, each pixel the mean of four, as (width, height, [(a, r, g, b)])."""
    width, height, rgba = decode_png(path)
    out = []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            quad = [(y + dy) * width * 4 + (x + dx) * 4 for dy in (0, 1) for dx in (0, 1)]
            r, g, b, a = (sum(rgba[i + k] for i in quad) / 4 for k in range(4))
            out.append((a, r, g, b))
    return width // 2, height // 2, out


def icon_entries(values):
    """The images of a _NET_WM_ICON value: (width, height, [(a, r, g, b)]) each."""
    entries, pos = [], 0
    while pos + 2 <= len(values):
        width, height = values[pos], values[pos + 1]
        pixels = values[pos + 2:pos + 2 + width * height]
        entries.append((width, height, [(p >> 24 & 255, p >> 16 & 255, p >> 8 & 255, p & 255) for p in pixels]))
        pos += 2 + width * height
    return entries


def difference(a, b):
    """Mean difference per channel of two images of one size, colours weighted by their alpha (a fully
    transparent pixel has no colour); None when the sizes differ."""
    if a[:2] != b[:2]:
        return None
    weighted = lambda p: (p[0], p[1] * p[0] / 255, p[2] * p[0] / 255, p[3] * p[0] / 255)
    total = sum(abs(x - y) for p, q in zip(a[2], b[2]) for x, y in zip(weighted(p), weighted(q)))
    return total / (len(a[2]) * 4)


def main_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumivane$"],
                           capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def window_icon(window):
    shown = subprocess.run(["xprop", "-len", "4000000", "-id", window, "-notype", "32c", "_NET_WM_ICON"], capture_output=True,
                           text=True, timeout=30).stdout
    if "=" not in shown:
        return None
    return [int(v) for v in shown.split("=", 1)[1].replace("\n", "").split(",") if v.strip()]


def wait_icon(expected, other, timeout=15):
    """Waits until the window's largest icon is the expected picture (scaled down) and not the other."""
    deadline = time.monotonic() + timeout
    seen = "no window"
    while time.monotonic() < deadline:
        window = main_window()
        values = window_icon(window) if window else None
        entries = icon_entries(values) if values else []
        if entries:
            largest = max(entries, key=lambda e: e[0] * e[1])
            near, far = difference(largest, expected), difference(largest, other)
            seen = f"{largest[0]}x{largest[1]} of {len(entries)} sizes, off by {near} against {far}"
            if near is not None and near < 3 and far > 10:
                return True, seen
        else:
            seen = "no icon"
        time.sleep(0.3)
    return False, seen


def main(desktop, checks):
    cobalt = halved(os.path.join(ICONS, "cobalt-dock-512.png"))
    violet = halved(os.path.join(ICONS, "violet-dock-512.png"))
    with desktop.driven() as driver:
        driver.wait_for("return !!document.querySelector('.app__rail-item[aria-label=\"Settings\"]')")
        same, seen = wait_icon(cobalt, violet)
        checks.check(same, f"the window starts with the cobalt image ({seen})")

        driver.execute("document.querySelector('.app__rail-item[aria-label=\"Settings\"]').click();")
        driver.wait_for("return !!document.querySelector('[data-icon=\"violet\"]')")
        driver.click("[data-icon='violet']")
        same, seen = wait_icon(violet, cobalt)
        checks.check(same, f"after choosing violet the window's icon is the violet image ({seen})")
        checks.equal(driver.execute("return localStorage.getItem('lumivane.appIcon')"), "violet",
                     "the choice is stored on this device")
        checks.equal(driver.execute("return document.querySelector('link[rel=\"icon\"]').getAttribute('href')"),
                     "/app-icons/violet-64.png", "the page icon follows")
    checks.check(desktop.ended(), "the program ended")

    with desktop.driven() as driver:
        same, seen = wait_icon(violet, cobalt)
        checks.check(same, f"after a restart the window's icon is still violet ({seen})")


if __name__ == "__main__":
    desktop_test(main)
