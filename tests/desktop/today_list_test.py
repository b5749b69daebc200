"""Tasks added and completed in the Today list, typed as a person would, survive a restart."""

import sys
import time

from desktop_support import APP_URL, Checks, Driver, PrivateHome, require_display, wait_until_gone

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
ENTER = "\ue007"

ROWS = """
return Array.from(document.querySelectorAll('.task-row')).map(function (row) {
  return {
    title: row.querySelector('.task-row__title').textContent.trim(),
    done: row.classList.contains('task-row--done')
  };
});
"""


def find(driver, selector):
    found = driver.command("POST", "/element", {"using": "css selector", "value": selector})
    if not isinstance(found, dict) or ELEMENT not in found:
        raise AssertionError(f"no element for {selector}: {found!r}")
    return found[ELEMENT]


def rows(driver):
    return driver.execute(ROWS) or []


def wait_rows(driver, count, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        found = rows(driver)
        if len(found) >= count or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def main():
    require_display()
    program = sys.argv[1]
    checks = Checks()
    home = PrivateHome()
    try:
        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            checks.check(driver.wait_for("return !!document.querySelector('.quick-add__input')"), "the Today list shows")
            field = find(driver, ".quick-add__input")
            driver.command("POST", f"/element/{field}/value", {"text": "Water the plants" + ENTER})
            driver.command("POST", f"/element/{field}/value", {"text": "Call the dentist" + ENTER})
            added = wait_rows(driver, 2)
            checks.equal(sorted(r["title"] for r in added), ["Call the dentist", "Water the plants"], "both tasks are added")

            # Tick the first row's box, as a click of the user's.
            first_title = driver.execute("return document.querySelector('.task-row .task-row__title').textContent.trim();")
            box = find(driver, ".task-row .task-row__check")
            driver.command("POST", f"/element/{box}/click", {})
            driver.wait_for("return !!document.querySelector('.task-row--done')")
            # The snapshot is saved a moment after the last change.
            time.sleep(1.0)
        finally:
            driver.close()
        checks.check(wait_until_gone(program, home), "the program ended")

        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            kept = wait_rows(driver, 2)
            other = "Water the plants" if first_title == "Call the dentist" else "Call the dentist"
            checks.equal(sorted((r["title"], r["done"]) for r in kept), sorted([(first_title, True), (other, False)]),
                         "the tasks and the completion survive the restart")
        finally:
            driver.close()
    finally:
        wait_until_gone(program, home)
        home.remove()
    checks.exit()


if __name__ == "__main__":
    main()
