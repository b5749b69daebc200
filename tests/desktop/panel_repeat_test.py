"""A repeating task ticked from the panel, in the real program: a press, and a second press on the row
once its tick has gone but before the next feed has come (a user trying to take the tick back),
complete only the occurrence the panel showed; a line without a title stays in the panel's field."""

import time

from desktop_support import (ELEMENT, ENTER, MAIN_ROWS, PANEL_TITLES, TRAY_SWITCH, Watcher, call_item, desktop_test,
                             panel_handle, switch_to, wait)
# Where the stand-in host says the icon was clicked.
POINT = (1700, 1040)
# The panel's delay before a tick is sent, and how long after it the second press comes: well inside
# the main window's 250 ms gathering of changes before it sends the next feed.
PENDING_MS = 700
SECOND_PRESS_MS = PENDING_MS + 60

# Presses the row's check, and again SECOND_PRESS_MS later; answers whether the row was still listed
# and looked done at the second press, once the second press's own delay has passed as well.
DOUBLE_PRESS = """
var done = arguments[arguments.length - 1];
var title = arguments[0], later = arguments[1];
var row = Array.from(document.querySelectorAll('.mb-row')).find(function (r) {
  return r.querySelector('.mb-row__title').textContent.trim() === title;
});
if (!row) { done(null); return; }
var check = row.querySelector('.mb-row__check');
check.click();
setTimeout(function () {
  var shown = check.isConnected && row.classList.contains('mb-row--done');
  check.click();
  setTimeout(function () { done({shown: shown}); }, 2000);
}, later);
"""
DONE_TODAY = """
var title = arguments[0];
return Array.from(document.querySelectorAll('.task-row.task-row--done .task-row__title'))
  .filter(function (t) { return t.textContent.trim() === title; }).length;
"""


def main(desktop, checks):
    watcher = Watcher(desktop)
    checks.check(watcher.ready, "the watcher stand-in owns its name")
    if not watcher.ready:
        return
    driver = desktop.driver()
    main_window = driver.command("GET", "/window")
    checks.check(driver.wait_for("return !!document.querySelector('.quick-add__input')"), "the Today list shows")

    driver.click(".app__rail-item[aria-label='Settings']")
    switch = driver.wait_for(TRAY_SWITCH)
    checks.check(bool(switch), "the general settings show the tray switch")
    if not switch:
        return
    driver.command("POST", f"/element/{switch[ELEMENT]}/click", {})
    service = watcher.next_item()
    checks.check(service is not None, "switching the setting on puts the icon in the tray")
    if not service:
        return
    driver.click(".settings-dialog__close")

    call_item(service, "org.kde.StatusNotifierItem.Activate", *POINT)
    panel = wait(lambda: panel_handle(driver, main_window))
    checks.check(panel is not None, "the panel's page is there once the icon is clicked")
    if not panel:
        return
    switch_to(driver, panel)
    checks.check(driver.wait_for("return !!document.querySelector('.mb__add input')", timeout=15), "the panel shows")

    # The panel's own line reads the repeat: a daily task due today. On a loaded machine the page's
    # timers can run late enough for the next feed to come before the second press; that attempt
    # shows nothing, so it is made again with a task of its own.
    title = None
    for attempt, candidate in enumerate(["Stretch", "Stretch arms", "Stretch legs"]):
        driver.type_into(".mb__add input", candidate + " every day" + ENTER)
        checks.check(driver.wait_for("return !!document.querySelector('.mb-row .mb-row__icon')", timeout=15),
                     "the panel lists the repeating task with its repeat mark")
        checks.equal(driver.execute(PANEL_TITLES), [candidate], "the panel shows the task added")
        pressed = driver.execute_async(DOUBLE_PRESS, candidate, SECOND_PRESS_MS)
        checks.check(driver.wait_for("return document.querySelectorAll('.mb-row').length === 0", timeout=15),
                     "the row leaves the panel: the task now repeats from tomorrow")
        if pressed and pressed.get("shown"):
            title = candidate
            break
        print(f"attempt {attempt + 1}: the next feed came before the second press ({pressed!r})")
    checks.check(title is not None, "a second press came while the row still looked done, its tick sent")
    if title is None:
        return

    # A line with no title adds nothing and stays in the field.
    driver.type_into(".mb__add input", "~Groceries tomorrow" + ENTER)
    time.sleep(1.0)
    checks.equal(driver.execute("return document.querySelector('.mb__add input').value;"), "~Groceries tomorrow",
                 "a line without a title stays in the panel's field")

    switch_to(driver, main_window)
    checks.check(driver.wait_for(DONE_TODAY, title, timeout=15), "the main window shows the occurrence done")
    # Whatever a second tick would have done has had time to land.
    time.sleep(1.5)
    rows = [row for row in driver.execute(MAIN_ROWS) or [] if row[0] == title]
    checks.equal(rows, [[title, True]], "only the occurrence shown is done, and the task is not due today")


if __name__ == "__main__":
    desktop_test(main)
