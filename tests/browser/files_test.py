"""On the website the data export is a download into the browser's download folder, under its own
name and with the data, and copying today's list puts its text on the clipboard."""

import json
import os
import time

from browser_support import website_test

READ_CLIPBOARD = """
var done = arguments[0];
navigator.clipboard.readText().then(done, function (e) { done('refused: ' + e); });
"""


def finished_downloads(folder, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        names = sorted(os.listdir(folder))
        # Chromium writes into a hidden temporary file, then a ".crdownload", then renames.
        done = [n for n in names if not n.endswith(".crdownload") and not n.startswith(".")]
        if (done and len(done) == len(names)) or time.monotonic() > deadline:
            return names
        time.sleep(0.05)


def main(world, checks):
    profile = world.profile()
    downloads = os.path.join(profile.path, "downloads")
    os.makedirs(downloads)
    site = world.serve()
    browser = world.browser(profile, languages="en-US,en", downloads=downloads)
    browser.navigate(site.url + "/")
    checks.check(browser.wait_today(), "the Today list shows")
    browser.add_task("Water the plants")
    browser.add_task("Call the dentist")
    browser.click(".task-row .task-row__check")
    browser.wait_for("return !!document.querySelector('.task-row--done')")
    rows = {r["title"]: r["done"] for r in browser.task_rows()}

    # Copy today's list.
    browser.click(".today-page__copy")
    toast = browser.wait_for("var t = document.querySelector('.toast');"
                             " return t && t.textContent.indexOf(arguments[0]) >= 0 && t.textContent;",
                             "Copied today’s list")
    checks.check(bool(toast), f"a toast says the list was copied ({toast!r})")
    browser.cdp("Browser.grantPermissions", {"origin": site.url, "permissions": ["clipboardReadWrite"]})
    copied = browser.execute_async(READ_CLIPBOARD) or ""
    lines = copied.splitlines()
    date = browser.execute("return document.querySelector('.today-page__date').textContent")
    checks.equal(lines[:1], [f"Today · {date}"], "the copied text starts with the list's title and date")
    checks.equal(sorted(line for line in lines if line[:2] in ("- ", "✓ ")),
                 sorted(("✓ " if done else "- ") + title for title, done in rows.items()),
                 "the copied text holds every task of the list, marked open or done")

    # Export all data from the settings' data tab.
    browser.click(".app__rail-item[aria-label='Settings']")
    browser.execute("Array.from(document.querySelectorAll('.settings-dialog__tab'))"
                    ".find(function (t) { return t.textContent.trim() === 'Data'; }).click();")
    browser.wait_for("return !!document.querySelector('.data-tab__button--json')")
    browser.click(".data-tab__button--json")
    day = browser.execute("return new Date().toISOString().slice(0, 10)")
    names = finished_downloads(downloads)
    checks.equal(names, [f"lumivane-export-{day}.json"], "one file is downloaded under the export's name")
    if names:
        with open(os.path.join(downloads, names[0]), encoding="utf-8") as f:
            text = f.read()
        try:
            data = json.loads(text)
        except ValueError:
            data = {}
        checks.equal(data.get("app"), "Lumivane", "the file is the program's export")
        tasks = {t.get("title"): t.get("status") for t in data.get("tasks", [])}
        checks.equal(tasks, {title: "done" if done else "open" for title, done in rows.items()},
                     "the file holds the tasks as they are")
        checks.check(not text.startswith("\ufeff"), "the file has no byte-order mark")
    checks.equal(browser.execute("return location.href"), site.url + "/", "the page stays where it was")


if __name__ == "__main__":
    website_test(main)
