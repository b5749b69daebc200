"""On the website the Microsoft To Do sign-in comes back to the page path "/import/microsoft": the
import takes the code with the pending state kept in session storage, reads the lists through Graph
(local stand-ins here) and shows where it stands on the settings' data tab; the address is cleaned."""

import time

from browser_support import website_test

LOGIN = "login.microsoftonline.com"
GRAPH = "graph.microsoft.com"
TOKEN_PATH = "/common/oauth2/v2.0/token"
PENDING = '{"verifier": "ms-verifier", "state": "w.state-1"}'

GRAPH_ANSWERS = {
    (GRAPH, "GET", "/v1.0/me/todo/lists"): (200, {
        "value": [{"id": "list-1", "displayName": "Groceries"}],
        "@odata.nextLink": "https://graph.microsoft.com/v1.0/me/todo/lists/page-2"}),
    (GRAPH, "GET", "/v1.0/me/todo/lists/page-2"): (200, {"value": [{"id": "list-2", "displayName": "Work"}]}),
    (GRAPH, "GET", "/v1.0/me/todo/lists/list-1/tasks"): (200, {"value": [
        {"id": "t1", "title": "Milk", "status": "notStarted"},
        {"id": "t2", "title": "Bread", "status": "completed", "importance": "high"}]}),
    (GRAPH, "GET", "/v1.0/me/todo/lists/list-2/tasks"): (200, {"value": [{"id": "t3", "title": "Report"}]}),
}
TOKEN = (200, {"access_token": "graph-token", "token_type": "Bearer"})
REFUSED = (400, {"error": "invalid_grant", "error_description": "AADSTS70008: the code has expired"})

# (what, the address's path and query, the pending state, the token answer, exchanged, the status shown)
CASES = [
    ("a return with its code", "/import/microsoft?code=ms-code-1&state=w.state-1", PENDING, TOKEN, True,
     "3 tasks read from Microsoft To Do"),
    ("a return with a trailing slash", "/import/microsoft/?code=ms-code-2&state=w.state-1", PENDING, TOKEN, True,
     "3 tasks read from Microsoft To Do"),
    ("a cancelled sign-in", "/import/microsoft?error=access_denied&state=w.state-1", PENDING, TOKEN, False,
     "The Microsoft To Do import was cancelled."),
    ("a failed sign-in", "/import/microsoft?error=server_error&state=w.state-1", PENDING, TOKEN, False,
     "The Microsoft To Do import didn't work: server_error"),
    ("a code refused by Microsoft", "/import/microsoft?code=ms-code-3&state=w.state-1", PENDING, REFUSED, True,
     "The Microsoft To Do import didn't work: AADSTS70008: the code has expired"),
    ("a state of another sign-in", "/import/microsoft?code=ms-code-4&state=w.other", PENDING, TOKEN, False,
     "No import is under way."),
    ("no import under way in this tab", "/import/microsoft?code=ms-code-5&state=w.state-1", None, TOKEN, False,
     "No import is under way."),
]

STATE = """
var status = document.querySelector('.data-tab__status');
return {address: location.pathname + location.search,
        status: status && status.textContent,
        pending: sessionStorage.getItem('lumivane.msImport')};
"""


def main(world, checks):
    profile = world.profile()
    site = world.serve()
    outside = world.outside(profile)
    outside.answers.update(GRAPH_ANSWERS)
    browser = world.browser(profile, outside=outside, languages="en-US,en")
    for what, address, pending, token, exchanged, status in CASES:
        browser.navigate(site.url + "/")
        browser.wait_today()
        browser.execute("sessionStorage.clear(); if (arguments[0])"
                        " sessionStorage.setItem('lumivane.msImport', arguments[0]);", pending)
        outside.answers[(LOGIN, "POST", TOKEN_PATH)] = token
        before_token = len(outside.received(LOGIN))
        before_graph = len(outside.received(GRAPH))

        browser.navigate(site.url + address)
        shown = browser.wait_for("var s = document.querySelector('.data-tab__status');"
                                 " return !!s && s.textContent === arguments[0];", status)
        time.sleep(0.2)
        state = browser.execute(STATE)
        tokens = outside.received(LOGIN)[before_token:]
        graph = outside.received(GRAPH)[before_graph:]
        checks.check(bool(shown), f"{what}: the data tab shows the import ({state['status']!r})")
        checks.equal(state["address"], "/", f"{what}: the address is cleaned")
        checks.equal(state["pending"], None, f"{what}: the pending state is used up")
        checks.equal(len(tokens), 1 if exchanged else 0, f"{what}: code exchanges")
        if exchanged and tokens:
            form = tokens[0].form()
            code = address.split("code=")[1].split("&")[0]
            checks.equal({k: form.get(k) for k in ("grant_type", "code", "code_verifier", "redirect_uri", "scope")},
                         {"grant_type": "authorization_code", "code": code, "code_verifier": "ms-verifier",
                          "redirect_uri": "https://lumivane.app/import/microsoft", "scope": "Tasks.Read"},
                         f"{what}: the exchange carries the code and the verifier")
        read = token is TOKEN and exchanged
        checks.equal(sorted(r.path for r in graph),
                     sorted(p for (_, _, p) in GRAPH_ANSWERS) if read else [], f"{what}: Graph reads")
        checks.check(all(r.headers.get("Authorization") == "Bearer graph-token" for r in graph),
                     f"{what}: Graph is read with the token")

    # A sign-in that the desktop program started is handed on to it, not taken by the website.
    browser.navigate(site.url + "/")
    browser.wait_today()
    desktop_pending = '{"verifier": "tab-verifier", "state": "w.tab"}'
    browser.execute("sessionStorage.setItem('lumivane.msImport', arguments[0]);", desktop_pending)
    before = len(outside.requests)
    browser.navigate(site.url + "/import/microsoft?code=ms-code-6&state=d.desktop-1")
    browser.wait_today()
    time.sleep(0.5)
    state = browser.execute(STATE)
    checks.equal([state["address"], state["status"], state["pending"]], ["/", None, desktop_pending],
                 "a desktop return: the address is cleaned, no import starts here, this tab's state is kept")
    checks.equal(outside.requests[before:], [], "a desktop return: nothing is exchanged by the website")


if __name__ == "__main__":
    website_test(main)
