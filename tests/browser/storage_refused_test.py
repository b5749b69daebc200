"""A browser without IndexedDB, one that refuses the site its storage, and one whose stored snapshot
cannot be read: the website still works, keeps nothing for that run, and overwrites nothing that an
earlier run stored."""

import time

from browser_support import website_test

NO_INDEXED_DB = "Object.defineProperty(window, 'indexedDB', {value: undefined, configurable: true});"
# The stored snapshot cannot be read, while writing would still work.
UNREADABLE = """
IDBObjectStore.prototype.get = function () { throw new DOMException('the disk said no', 'UnknownError'); };
"""
# The browser's setting that refuses sites their cookies and storage, and the one that allows them
# again (the profile keeps the setting of its last run).
REFUSE_STORAGE = {"profile.default_content_setting_values.cookies": 2}
ALLOW_STORAGE = {"profile.default_content_setting_values.cookies": 1}

# (what, the browser's settings, a script run before the page's own)
CASES = [
    ("no IndexedDB", None, NO_INDEXED_DB),
    ("storage refused", REFUSE_STORAGE, None),
    ("stored snapshot unreadable", None, UNREADABLE),
]


def titles(browser):
    return sorted(r["title"] for r in browser.task_rows())


def main(world, checks):
    site = world.serve()
    for what, prefs, script in CASES:
        with world.fresh_profile() as profile:
            with world.browsing(profile, languages="en-US,en") as browser:
                browser.navigate(site.url + "/")
                browser.wait_today()
                browser.add_task("Stored before")
                browser.execute("location.reload()")
                browser.wait_today()
                checks.equal(titles(browser), ["Stored before"], f"{what}: an earlier run stored a task")

            with world.browsing(profile, languages="en-US,en", prefs=prefs) as browser:
                if script:
                    browser.before_page_scripts(script)
                browser.navigate(site.url + "/")
                checks.check(browser.wait_today(), f"{what}: the page boots into the Today list")
                added = browser.add_task("Added without saving")
                checks.equal([r["title"] for r in added], ["Added without saving"],
                             f"{what}: a task can be added and shows")
                browser.click(".task-row .task-row__check")
                checks.check(browser.wait_for("return !!document.querySelector('.task-row--done')"),
                             f"{what}: the task can be completed")
                time.sleep(0.5)
                browser.execute("location.reload()")
                checks.check(browser.wait_today(), f"{what}: the reloaded page works")
                checks.equal(titles(browser), [], f"{what}: nothing was kept for this run")
                errors = [e["message"] for e in browser.console() if e.get("level") == "SEVERE"]
                checks.equal(errors, [], f"{what}: no error reaches the console")

            with world.browsing(profile, languages="en-US,en", prefs=ALLOW_STORAGE) as browser:
                browser.navigate(site.url + "/")
                browser.wait_today()
                time.sleep(0.3)
                checks.equal(titles(browser), ["Stored before"], f"{what}: the earlier run's task is intact")


if __name__ == "__main__":
    website_test(main)
