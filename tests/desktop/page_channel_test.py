"""A page's JSON calls go to the host over the channel the host gives its page process, with the
answers and refusals of every other way; a text too large for the channel goes as a user message,
and a reloaded page keeps being answered."""

import os
import sys
import time

from desktop_support import desktop_test

CALLS = """
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
(async function () {
  var sequential = [];
  for (var i = 0; i < 100; i++) sequential.push(await settle(I.invoke("page_ready")));
  var burst = [];
  for (var j = 0; j < 300; j++) burst.push(settle(I.invoke("page_ready", {n: j})));
  burst = await Promise.all(burst);
  var refused = await Promise.all([settle(I.invoke("no_such_command", {})),
    settle(I.invoke("page_ready", JSON.parse("[".repeat(200) + "]".repeat(200))))]);
  done({
    sequential: sequential.every(function (a) { return a[0] === true && a[1] === null; }),
    burst: burst.every(function (a) { return a[0] === true && a[1] === null; }),
    refused: refused
  });
})().catch(function (e) { done({error: String(e)}); });
"""

LARGE = """
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
I.invoke("page_ready", {pad: "x".repeat(17 * 1024 * 1024)}).then(function (v) { done([true, v]); },
                                                                 function (e) { done([false, e]); });
"""

READY = "return !!window.__LUMIVANE_INTERNALS__ && document.readyState === 'complete'"


def logged(path):
    try:
        with open(path) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def wait_for(condition, timeout=20):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()


def calls_over_channel(driver, checks, log, answered, over_channel):
    before = logged(log).count("lumivane-ipc")
    checks.equal(driver.execute_async(CALLS),
                 {"sequential": True, "burst": True,
                  "refused": [[False, "Command no_such_command not found"], [False, "IPC body nested too deeply"]]},
                 answered)
    checks.equal(logged(log).count("lumivane-ipc"), before, over_channel)


def main(desktop, checks):
    log = os.path.join(desktop.home.path, "messages.log")
    desktop.env["LD_PRELOAD"] = sys.argv[2]
    desktop.env["LUMIVANE_MESSAGE_LOG"] = log
    driver = desktop.driver()
    checks.check(driver.wait_for(READY, timeout=30), "the page is up")
    checks.check(wait_for(lambda: "lumivane-channel" in logged(log)), "the page process asked for its channel")
    # The page's own start-up calls may have gone as user messages before the channel was there.
    before = logged(log).count("lumivane-ipc")
    calls_over_channel(driver, checks, log, "calls over the channel are answered, and refused with the same texts",
                       "none of those went as a user message")

    checks.equal(driver.execute_async(LARGE), [True, None], "a call of 17 MiB is answered")
    checks.equal(logged(log).count("lumivane-ipc"), before + 1, "it went as a user message")

    # Each document gets a channel of its own; what was unread on the old one is dropped with it.
    for reload in range(3):
        asked = logged(log).count("lumivane-channel")
        driver.execute("location.reload()")
        checks.check(wait_for(lambda: logged(log).count("lumivane-channel") > asked),
                     "its page process asked for a channel again")
        checks.check(driver.wait_for(READY, timeout=30), f"reloaded page {reload + 1} is up")
        calls_over_channel(driver, checks, log, "its calls are answered and refused the same way",
                           "over its new channel")

if __name__ == "__main__":
    desktop_test(main)
