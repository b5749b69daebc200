"""The panel fed by the main window, in the real program: the settings switch puts the icon in the
tray, the panel lists the main window's tasks for today, a tick in the panel completes the task in the
main window, a line added in the panel lands in the main window's Today list, and the tooltip counts
what is left."""

from desktop_support import (ELEMENT, ENTER, MAIN_ROWS, PANEL_TITLES, TRAY_SWITCH, Watcher, call_item, desktop_test,
                             panel_handle, switch_to, tooltip_of, wait)
ESCAPE = "\ue00c"
# Where the stand-in host says the icon was clicked.
POINT = (1700, 1040)


def main(desktop, checks):
    watcher = Watcher(desktop)
    checks.check(watcher.ready, "the watcher stand-in owns its name")
    if not watcher.ready:
        return
    driver = desktop.driver()
    main_window = driver.command("GET", "/window")
    checks.check(driver.wait_for("return !!document.querySelector('.quick-add__input')"), "the Today list shows")
    driver.type_into(".quick-add__input", "Water the plants" + ENTER)
    checks.check(driver.wait_for("return document.querySelectorAll('.task-row').length === 1"),
                 "the main window holds a task for today")

    # The feature is off by default on Linux: the user switches it on in the settings.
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
    checks.check(wait(lambda: "Lumivane: 1 thing left today" in tooltip_of(service)),
                 f"the tooltip counts the task left ({tooltip_of(service).strip()})")
    driver.click(".settings-dialog__close")

    call_item(service, "org.kde.StatusNotifierItem.Activate", *POINT)
    panel = wait(lambda: panel_handle(driver, main_window))
    checks.check(panel is not None, "the panel's page is there once the icon is clicked")
    if not panel:
        return
    switch_to(driver, panel)
    driver.wait_for("return document.querySelectorAll('.mb-row').length > 0", timeout=15)
    checks.equal(driver.execute(PANEL_TITLES), ["Water the plants"], "the panel shows today's task of the main window")

    driver.type_into(".mb__add input", "Buy milk" + ENTER)
    checks.check(driver.wait_for("return document.querySelector('.mb__add input').value === ''"),
                 "the panel's field is emptied after adding")
    checks.check(driver.wait_for("return document.querySelectorAll('.mb-row').length === 2", timeout=15),
                 "the panel lists the added task with the next feed")
    checks.check(wait(lambda: "Lumivane: 2 things left today" in tooltip_of(service)),
                 f"the tooltip counts both tasks ({tooltip_of(service).strip()})")

    titles = driver.execute(PANEL_TITLES) or []
    position = titles.index("Water the plants") + 1 if "Water the plants" in titles else 1
    driver.click(f".mb-row:nth-of-type({position}) .mb-row__check")
    checks.check(driver.wait_for("return !!document.querySelector('.mb-row--done')"),
                 "the ticked row looks done at once")

    driver.type_into(".mb__add input", "half typed" + ESCAPE)
    checks.check(driver.wait_for("return document.visibilityState === 'hidden'"), "Escape in the field hides the panel")
    call_item(service, "org.kde.StatusNotifierItem.Activate", *POINT)
    checks.check(driver.wait_for("return document.visibilityState === 'visible'"), "a click on the icon shows it again")
    checks.equal(driver.execute("return document.querySelector('.mb__add input').value;"), "half typed",
                 "the typed text is still there")

    switch_to(driver, main_window)
    done = driver.wait_for(MAIN_ROWS.replace("return Array", "var rows = Array") +
                           "return rows.some(function (r) { return r[0] === 'Water the plants' && r[1]; });",
                           timeout=15)
    checks.check(bool(done), "the tick in the panel completes the task in the main window")
    titles = [row[0] for row in driver.execute(MAIN_ROWS) or []]
    checks.check("Buy milk" in titles, f"the line added in the panel is in the main window's Today list ({titles!r})")
    checks.check(wait(lambda: "Lumivane: 1 thing left today" in tooltip_of(service)),
                 f"the tooltip counts what is left after the tick ({tooltip_of(service).strip()})")


if __name__ == "__main__":
    desktop_test(main)
