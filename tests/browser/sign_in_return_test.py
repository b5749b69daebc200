"""On the website the browser sign-in comes back in the page's own address: a code reaches the code
exchange with the product's server (a local stand-in here), the address is cleaned to "/", and a
return without a usable code opens the settings."""

import json
import time

from browser_support import website_test

API = "api.lumivane.app"
USER = {"id": "user_web_01", "email": "web@example.com", "name": "Web", "createdAt": 1700000000000}
SESSION = {"accessToken": "access-web", "refreshToken": "refresh-web", "user": USER}
REFUSED = {"error": {"code": "invalid_grant", "message": "The code has expired"}}

# (what, the address's path and query, the stored verifier, the server's answer, exchanged, signed in,
#  settings opened, the address afterwards)
CASES = [
    ("code in the query", "/?code=web-code-1", "verifier-1", (200, SESSION), True, True, False, "/"),
    ("code on the callback path", "/auth/callback?code=web-code-2&state=abc", "verifier-2", (200, SESSION),
     True, True, False, "/"),
    ("code refused by the server", "/?code=web-code-3", "verifier-3", (400, REFUSED), True, False, True, "/"),
    ("code without a verifier", "/auth/callback?code=web-code-4", None, (200, SESSION), False, False, True, "/"),
    ("error from the provider", "/?error=access_denied", "verifier-5", (200, SESSION), False, False, True, "/"),
    ("bare callback path", "/auth/callback", "verifier-6", (200, SESSION), False, False, True, "/"),
    ("callback with an empty code", "/auth/callback/?code=", "verifier-7", (200, SESSION), False, False, True, "/"),
    ("an address that is no return", "/?list=inbox", "verifier-8", (200, SESSION), False, False, False,
     "/?list=inbox"),
]

STATE = """
return {address: location.pathname + location.search,
        tokens: localStorage.getItem('lumivane.tokens.v1'),
        verifier: localStorage.getItem('lumivane.pkce'),
        settings: !!document.querySelector('.settings-dialog')};
"""


def main(world, checks):
    profile = world.profile()
    site = world.serve()
    outside = world.outside(profile)
    browser = world.browser(profile, outside=outside, languages="en-US,en")
    for what, address, verifier, answer, exchanged, signed_in, settings, after in CASES:
        browser.navigate(site.url + "/")
        browser.wait_today()
        browser.execute("localStorage.clear(); sessionStorage.clear();"
                        " if (arguments[0]) localStorage.setItem('lumivane.pkce', arguments[0]);", verifier)
        outside.answers[(API, "POST", "/auth/token")] = answer
        before = len(outside.received(API, "/auth/token"))

        browser.navigate(site.url + address)
        checks.check(browser.wait_today(), f"{what}: the Today list shows")
        if exchanged:
            outside.wait_for(API, "/auth/token", before + 1)
        if signed_in:
            browser.wait_for("return !!localStorage.getItem('lumivane.tokens.v1')")
        if settings:
            browser.wait_for("return !!document.querySelector('.settings-dialog')")
        time.sleep(0.3)
        state = browser.execute(STATE)
        calls = outside.received(API, "/auth/token")[before:]

        checks.equal(len(calls), 1 if exchanged else 0, f"{what}: exchanges")
        if exchanged and calls:
            code = address.split("code=")[1].split("&")[0]
            checks.equal(calls[0].json(), {"code": code, "verifier": verifier,
                                           "redirectUri": site.url + "/auth/callback"},
                         f"{what}: the exchange carries the code, the verifier and the website's return address")
            checks.equal(calls[0].headers.get("x-lumivane-language"), "en", f"{what}: the exchange names the language")
            checks.equal(calls[0].headers.get("Origin"), site.url, f"{what}: the exchange comes from the website")
        stored = json.loads(state["tokens"]) if state["tokens"] else None
        checks.equal(stored, SESSION if signed_in else None, f"{what}: the stored sign-in")
        checks.equal(state["address"], after, f"{what}: the address afterwards")
        checks.equal(state["settings"], settings, f"{what}: the settings are open")
        if exchanged or not verifier:
            checks.equal(state["verifier"], None, f"{what}: the verifier is used up")
        if after == "/":
            browser.command("POST", "/back", {})
            back = browser.execute("return location.href")
            checks.check("code=" not in back and "error=" not in back,
                         f"{what}: going back does not bring the return's address again ({back})")


if __name__ == "__main__":
    website_test(main)
