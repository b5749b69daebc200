"""Saving and printing in the real program: the JSON export goes through a real save dialog, driven
here as a person would (a file name typed, Enter), to the chosen file and nowhere else; a print opens
its page from the cache folder "exports" with the desktop's default program for HTML."""

import json
import os
import subprocess
import time

from desktop_support import ENTER, desktop_test, install_default_program, logged_lines

# Calls the host's write_file from the page, as the file bindings do; answers "ok" or the refusal.
WRITE = """
var done = arguments[arguments.length - 1];
window.__LUMIVANE_INTERNALS__.invoke("plugin:fs|write_file", new Uint8Array([120]),
  { headers: { path: encodeURIComponent(arguments[0]), options: "{}" } })
  .then(function () { done("ok"); }, function (e) { done(String(e)); });
"""


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".*"], capture_output=True, text=True)
    return set(found.stdout.split())


def wait_new_window(before, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        new = visible_windows() - before
        if new:
            time.sleep(0.5)  # let the dialog take its size and fill its name field
            return sorted(new)[-1]
        time.sleep(0.1)
    return None


def wait_file(path, timeout=10):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.3)  # the write may still be under way
    return os.path.exists(path)


def main(desktop, checks):
    home = desktop.home
    # A stand-in default program for HTML files.
    viewed = install_default_program(home, "fake-viewer", "%f", ["text/html"])
    # A folder outside the folders the main window may always write to.
    chosen_folder = os.path.join(home.path, "chosen")
    os.makedirs(chosen_folder)
    target = os.path.join(chosen_folder, "backup.json")
    driver = desktop.driver()
    checks.check(driver.wait_for("return !!document.querySelector('.quick-add__input')"), "the Today list shows")
    driver.type_into(".quick-add__input", "Back up <everything> & more" + ENTER)
    driver.wait_for("return document.querySelectorAll('.task-row').length === 1")

    # Before the dialog, the chosen folder is out of reach.
    refused = driver.execute_async(WRITE, target)
    checks.equal(refused, f"forbidden path: {target}", "a file outside the admitted folders is refused")

    driver.click(".app__rail-item[aria-label='Settings']")
    driver.click(".settings-dialog__nav li:nth-child(2) button")
    driver.wait_for("return !!document.querySelector('.data-tab__button--json')")
    before = visible_windows()
    driver.click(".data-tab__button--json")
    dialog = wait_new_window(before)
    checks.check(dialog is not None, "a save dialog opens")
    if dialog:
        name = subprocess.run(["xdotool", "getwindowname", dialog], capture_output=True, text=True).stdout
        print(f"dialog window {dialog}: {name.strip()!r}")
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=False)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", target], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
    checks.check(wait_file(target), "the export is written to the typed file")
    if os.path.exists(target):
        with open(target, encoding="utf-8") as f:
            data = json.load(f)
        titles = [task["title"] for task in data.get("tasks", [])]
        checks.equal(titles, ["Back up <everything> & more"], "the file holds the store's task rows")
        checks.equal(data.get("app"), "Lumivane", "the file says what wrote it")
    checks.equal(sorted(os.listdir(chosen_folder)), ["backup.json"], "nothing else lands in the folder")

    # The dialog admitted that one file, and nothing beside it.
    checks.equal(driver.execute_async(WRITE, target), "ok", "the chosen file may be written again")
    sibling = os.path.join(chosen_folder, "other.json")
    checks.equal(driver.execute_async(WRITE, sibling), f"forbidden path: {sibling}",
                 "a file beside the chosen one is refused")
    checks.check(not os.path.exists(sibling), "nothing is written beside it")

    # A write replaces the file through a temporary one beside it: what is not a regular file is
    # refused before it could block the program, a hard link to a file outside the admitted folders
    # is replaced instead of written through, and a file keeps its mode.
    documents = os.path.join(home.path, "Documents")
    os.makedirs(documents, exist_ok=True)
    fifo = os.path.join(documents, "pipe")
    os.mkfifo(fifo)
    checks.equal(driver.execute_async(WRITE, fifo), f"failed to write file at path: {fifo} with error: not a regular file",
                 "a FIFO is refused at once")
    outside = os.path.join(home.path, "outside.txt")
    with open(outside, "w", encoding="utf-8") as f:
        f.write("keep")
    linked = os.path.join(documents, "linked.txt")
    os.link(outside, linked)
    checks.equal(driver.execute_async(WRITE, linked), "ok", "a hard link in an admitted folder may be written")
    with open(outside, encoding="utf-8") as f:
        checks.equal(f.read(), "keep", "the file outside that it shared is untouched")
    with open(linked, encoding="utf-8") as f:
        checks.equal(f.read(), "x", "the link's name now holds the new bytes")
    private = os.path.join(documents, "private.txt")
    with open(private, "w", encoding="utf-8") as f:
        f.write("old")
    os.chmod(private, 0o600)
    checks.equal(driver.execute_async(WRITE, private), "ok", "a private file may be replaced")
    with open(private, encoding="utf-8") as f:
        checks.equal(f.read(), "x", "it holds the new bytes")
    checks.equal(os.stat(private).st_mode & 0o777, 0o600, "and keeps its mode")
    checks.equal(sorted(os.listdir(documents)), ["linked.txt", "pipe", "private.txt"], "no temporary file is left")

    # Printing writes the page into "exports" and opens it with the default HTML program.
    driver.execute("document.querySelector('.settings-dialog__close').click();")
    driver.click(".app__rail-item[aria-label='Settings']")
    driver.click(".settings-dialog__nav li:nth-child(2) button")
    driver.click(".data-tab__button--print")
    deadline = time.monotonic() + 10
    while not logged_lines(viewed) and time.monotonic() < deadline:
        time.sleep(0.1)
    opened = logged_lines(viewed)
    exports = os.path.join(home.env["XDG_CACHE_HOME"], "app.lumivane.desktop", "exports")
    checks.equal(len(opened), 1, "the print is handed to the default HTML program once")
    if opened:
        checks.equal(os.path.dirname(opened[0]), exports, "the page lies in the cache folder's exports")
        checks.check(os.path.basename(opened[0]).startswith("lumivane-today-"), "it is today's list")
        with open(opened[0], encoding="utf-8") as f:
            page = f.read()
        checks.check("Back up &lt;everything&gt; &amp; more" in page, "the page shows the task, escaped")
    toast = driver.wait_for("var t = document.querySelector('.toast'); return t && t.textContent;")
    checks.check(bool(toast) and "Opened in your browser" in toast, f"the toast says how to print: {toast!r}")


if __name__ == "__main__":
    desktop_test(main)
