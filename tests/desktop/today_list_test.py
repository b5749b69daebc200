"""Tasks added and completed in the Today list, typed as a person would, survive a restart."""

import time

from desktop_support import ENTER, desktop_test

ROWS = """
return Array.from(document.querySelectorAll('.task-row')).map(function (row) {
  return {
    title: row.querySelector('.task-row__title').textContent.trim(),
    done: row.classList.contains('task-row--done')
  };
});
"""


def rows(driver):
    return driver.execute(ROWS) or []


def wait_rows(driver, count, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        found = rows(driver)
        if len(found) >= count or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def main(desktop, checks):
    with desktop.driven() as driver:
        checks.check(driver.wait_for("return !!document.querySelector('.quick-add__input')"), "the Today list shows")
        driver.type_into(".quick-add__input", "Water the plants" + ENTER)
        driver.type_into(".quick-add__input", "Call the dentist" + ENTER)
        added = wait_rows(driver, 2)
        checks.equal(sorted(r["title"] for r in added), ["Call the dentist", "Water the plants"], "both tasks are added")

        # Tick the first row's box, as a click of the user's.
        first_title = driver.execute("return document.querySelector('.task-row .task-row__title').textContent.trim();")
        driver.click(".task-row .task-row__check")
        driver.wait_for("return !!document.querySelector('.task-row--done')")
        # The snapshot is saved a moment after the last change.
        time.sleep(1.0)
    checks.check(desktop.ended(), "the program ended")

    with desktop.driven() as driver:
        kept = wait_rows(driver, 2)
        other = "Water the plants" if first_title == "Call the dentist" else "Call the dentist"
        checks.equal(sorted((r["title"], r["done"]) for r in kept), sorted([(first_title, True), (other, False)]),
                     "the tasks and the completion survive the restart")


if __name__ == "__main__":
    desktop_test(main)
