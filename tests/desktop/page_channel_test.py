"""A page's JSON calls go to the host over the channel the host gives its page process, with the
answers and refusals of every other way; texts and answers larger than a frame go over it in parts,
a reloaded page keeps being answered, and a document not of the program's own origin gets no way
to the host."""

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

# A command whose refusal quotes it: each control character becomes six characters of JSON, so an
# answer of some 16.3 MiB comes back for a call of 2.7 MiB, with an ordinary call beside it.
BIG_ANSWER = """
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
var name = "\\u0001".repeat(2850000);
Promise.all([settle(I.invoke(name, {})), settle(I.invoke("page_ready"))]).then(function (answers) {
  var big = answers[0];
  done({big: [big[0], big[1] === "Command " + name + " not found"], answer: JSON.stringify(big[1]).length,
        ready: answers[1]});
});
"""

# More than a message of the page may hold, whichever way it would go.
TOO_LARGE = """
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
I.invoke("page_ready", {pad: "x".repeat(257 * 1024 * 1024)}).then(function (v) { done([true, v]); },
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
    checks.equal(logged(log).count("lumivane-ipc"), before, "it went over the channel, in parts")

    got = driver.execute_async(BIG_ANSWER)
    checks.equal(got["big"], [False, True], "an answer of 16.3 MiB arrives whole")
    checks.check(got["answer"] > 16 * 1024 * 1024 + 300 * 1024, f"it was that large ({got['answer']} bytes)")
    checks.equal(got["ready"], [True, None], "the call beside it is answered")
    checks.equal(logged(log).count("lumivane-ipc"), before, "both over the channel")
    calls_over_channel(driver, checks, log, "the channel stays open for the calls after them",
                       "over the same channel")

    checks.equal(driver.execute_async(TOO_LARGE), [False, "IPC body too large"], "a text of 257 MiB is refused")
    checks.equal(logged(log).count("lumivane-ipc"), before, "without going to the host as a user message")
    calls_over_channel(driver, checks, log, "the calls after it are answered", "over the same channel")

    # Each document gets a channel of its own; what was unread on the old one is dropped with it.
    for reload in range(3):
        asked = logged(log).count("lumivane-channel")
        driver.execute("location.reload()")
        checks.check(wait_for(lambda: logged(log).count("lumivane-channel") > asked),
                     "its page process asked for a channel again")
        checks.check(driver.wait_for(READY, timeout=30), f"reloaded page {reload + 1} is up")
        calls_over_channel(driver, checks, log, "its calls are answered and refused the same way",
                           "over its new channel")

    # A document of no origin of the program's, where no bridge takes the function away from its scripts.
    asked = logged(log).count("lumivane-channel")
    driver.execute("location.href = 'about:blank'")
    checks.check(wait_for(lambda: driver.execute("return location.href") == "about:blank"), "the page left for about:blank")
    checks.equal(driver.execute("return typeof window.__LUMIVANE_POST__"), "undefined",
                 "about:blank has no function to the host")
    checks.equal(logged(log).count("lumivane-channel"), asked, "and asked for no channel")

if __name__ == "__main__":
    desktop_test(main)
