"""Tasks added and completed on the website are kept in the browser's IndexedDB: they survive a
reload of the page and a new start of the browser on the same profile."""

from browser_support import website_test


def summary(rows):
    return sorted((r["title"], r["done"]) for r in rows)


def main(world, checks):
    profile = world.profile()
    site = world.serve()
    expected = None
    with world.browsing(profile, languages="en-US,en") as browser:
        browser.navigate(site.url + "/")
        checks.check(browser.wait_today(), "the Today list shows")
        browser.add_task("Water the plants")
        browser.add_task("Call the dentist")
        first = browser.execute("return document.querySelector('.task-row .task-row__title').textContent.trim()")
        browser.click(".task-row .task-row__check")
        browser.wait_for("return !!document.querySelector('.task-row--done')")
        other = "Water the plants" if first == "Call the dentist" else "Call the dentist"
        expected = sorted([(first, True), (other, False)])
        checks.equal(summary(browser.task_rows()), expected, "both tasks are added, one completed")

        # Reloaded at once: the change is saved as the page goes away.
        browser.execute("location.reload()")
        checks.check(browser.wait_today(), "the reloaded page shows the Today list")
        checks.equal(summary(browser.wait_task_rows(2)), expected, "the tasks survive the reload")
        checks.equal(browser.execute_async("""
var done = arguments[0];
indexedDB.databases().then(function (list) { done(list.map(function (d) { return d.name; })); },
                            function (e) { done(String(e)); });"""), ["lumivane"], "they are kept in IndexedDB")

    with world.browsing(profile, languages="en-US,en") as browser:
        browser.navigate(site.url + "/")
        checks.check(browser.wait_today(), "the Today list shows after a new start")
        checks.equal(summary(browser.wait_task_rows(2)), expected, "the tasks survive a new start of the browser")


if __name__ == "__main__":
    website_test(main)
