"""A window whose page process dies gets its page back: the program reloads the page, and says so on
standard error, at most three times a minute; the next crash in that minute leaves the window be, and
the program says that too."""

import os
import signal
import subprocess
import time

from desktop_support import WebDriverError, desktop_test, end_process, page_processes, wait, webdriver

READY = "return !!window.__LUMIVANE_INTERNALS__ && document.readyState === 'complete' && !window.__before_crash"

ANSWERS = """
var done = arguments[0];
window.__LUMIVANE_INTERNALS__.invoke("page_ready", {}).then(function (v) { done([true, v]); },
                                                           function (e) { done([false, e]); });
"""

RELOADED = "lumivane: the page of window main crashed; reloading it"
LEFT = ("lumivane: the page of window main crashed again; it was reloaded three times in the last minute, "
        "so it stays blank")


def said(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f]


def page_answers(driver, timeout=30):
    """Whether the page is a new document, up and answered by the host, within the timeout."""
    def up():
        try:
            return driver.execute(READY) and driver.execute_async(ANSWERS) == [True, None]
        except WebDriverError:
            return False  # no page to run the script in yet
    return wait(up, timeout)


def crash(program_pid, how):
    """Ends every page process of the program with the signal; answers how many there were."""
    victims = page_processes(program_pid)
    for pid in victims:
        os.kill(pid, how)
    return len(victims)


LABEL = "var I = window.__LUMIVANE_INTERNALS__; return I ? I.metadata.currentWindow.label : null;"


def to_main_window(driver, timeout):
    """Switches to the program's main window once its page is there. A WebDriver session ends with the
    page process it drove, so each look at the page takes a new session, and each new session brings
    a window of its own (the program hands a session each of its windows once)."""
    def found():
        for handle in driver.command("GET", "/window/handles"):
            try:
                driver.command("POST", "/window", {"handle": handle})
                if driver.execute(LABEL) == "main":
                    return True
            except WebDriverError:
                continue  # a window without a page
        return False
    return wait(found, timeout)


def mark_page(desktop, port):
    """Marks the page now in the main window, so that a reloaded one tells itself apart."""
    with desktop.attached(port) as driver:
        to_main_window(driver, 30)
        driver.wait_for(READY, timeout=30)
        driver.execute("window.__before_crash = true;")


def page_is_back(desktop, port, timeout=30):
    """Whether a new page is up in the main window and answered by the host within the timeout."""
    with desktop.attached(port) as driver:
        return to_main_window(driver, timeout) and page_answers(driver, timeout)


def main(desktop, checks):
    port = webdriver.free_port()
    env = dict(desktop.env)
    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    errors_path = os.path.join(desktop.home.path, "stderr.log")
    with open(errors_path, "w") as errors:
        process = subprocess.Popen([desktop.program], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    desktop.callback(end_process, process)
    for n, how in enumerate((signal.SIGKILL, signal.SIGABRT, signal.SIGKILL), start=1):
        mark_page(desktop, port)
        checks.check(crash(process.pid, how) > 0, f"the window's page process is there to end ({n})")
        checks.check(wait(lambda: said(errors_path).count(RELOADED) == n),
                     f"the program says it reloads the page ({n}): {said(errors_path)[-3:]!r}")
        checks.check(page_is_back(desktop, port), f"the page is back and answered after crash {n}")

    # A fourth crash within the minute: the page is not reloaded.
    mark_page(desktop, port)
    crash(process.pid, signal.SIGKILL)
    checks.check(wait(lambda: LEFT in said(errors_path)),
                 f"the program says the page stays blank: {said(errors_path)[-3:]!r}")
    time.sleep(2)
    checks.equal(said(errors_path).count(RELOADED), 3, "three reloads, no more")
    try:
        back = page_is_back(desktop, port, timeout=3)
    except WebDriverError:
        back = False
    checks.check(not back, "no page comes back after the fourth crash")
    checks.equal(process.poll(), None, "the program runs on")


if __name__ == "__main__":
    desktop_test(main)
