"""On the website the interface language follows the browser's preferred languages."""

from browser_support import website_test

# (the browser's languages, the page's language, the Today list's title)
CASES = [
    ("de-DE,de", "de", "Heute"),
    ("fr-CA,fr", "fr", "Aujourd'hui"),
    ("ja", "ja", "今日"),
    # Same language, other region.
    ("pt-PT,pt", "pt-BR", "Hoje"),
    # The first language the program has wins, not the first of the list.
    ("sv-SE,sv,nl-BE", "nl", "Vandaag"),
    # None the program has: English.
    ("sv-SE,sv", "en", "Today"),
]


def main(world, checks):
    site = world.serve()
    for languages, expected_lang, expected_title in CASES:
        with world.fresh_profile() as profile, world.browsing(profile, languages=languages) as browser:
            browser.navigate(site.url + "/")
            checks.check(browser.wait_today(), f"{languages}: the Today list shows")
            page = browser.execute("return [navigator.languages.join(','), document.documentElement.lang,"
                                   " document.querySelector('.today-page__title').textContent]")
            checks.equal(page[0], languages, f"{languages}: the browser offers its languages")
            checks.equal(page[1:], [expected_lang, expected_title], f"{languages}: the page's language and title")


if __name__ == "__main__":
    website_test(main)
