/*
 * Checks how POSIX locale names become language tags, and how a list of languages is built from
 * environment variables. The environment is read through an injected lookup, so the test never
 * touches the process environment.
 */
#include "framework/languages.h"

#include <gtest/gtest.h>
#include <map>

namespace fw {
namespace {

TEST(Languages, LocaleNames)
{
    struct Case {
        char const* locale;
        std::optional<std::string> language;
    };
    // The encoding after '.' and the modifier after '@' are dropped, and the region is uppercased:
    // en_us gives en-US. A numeric region such as 419 is kept. C, POSIX, empty, one-letter,
    // trailing-underscore and path-like names give no language.
    Case const cases[] = {
        { "de_DE.UTF-8@euro", "de-DE" },
        { "de_DE.UTF-8", "de-DE" },
        { "pt_BR", "pt-BR" },
        { "fr", "fr" },
        { "en_us", "en-US" },
        { "es_419.UTF-8", "es-419" },
        { "sr_RS@latin", "sr-RS" },
        { "C", std::nullopt },
        { "C.UTF-8", std::nullopt },
        { "POSIX", std::nullopt },
        { "", std::nullopt },
        { "x", std::nullopt },
        { "de_", std::nullopt },
        { "../../etc", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(language_of_locale(c.locale), c.language) << c.locale;
}

TEST(Languages, FromEnvironment)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        char const* name;
        Env env;
        std::vector<std::string> expected;
    };
    // LANGUAGE's colon list comes first, followed by the first non-empty value of LC_ALL,
    // LC_MESSAGES or LANG. Repeats, empty entries and C are dropped, and an empty LC_ALL counts as
    // unset.
    Case const cases[] = {
        { "nothing set", {}, {} },
        { "LANG only", { { "LANG", "de_DE.UTF-8" } }, { "de-DE" } },
        { "LC_ALL wins over LC_MESSAGES and LANG",
            { { "LC_ALL", "fr_FR.UTF-8" }, { "LC_MESSAGES", "it_IT" }, { "LANG", "de_DE" } }, { "fr-FR" } },
        { "LC_MESSAGES wins over LANG", { { "LC_MESSAGES", "it_IT" }, { "LANG", "de_DE" } }, { "it-IT" } },
        { "LANGUAGE first, then the locale", { { "LANGUAGE", "pt_BR:pt:en" }, { "LANG", "vi_VN.UTF-8" } },
            { "pt-BR", "pt", "en", "vi-VN" } },
        { "repeats dropped", { { "LANGUAGE", "de_DE:de_DE" }, { "LANG", "de_DE.UTF-8" } }, { "de-DE" } },
        { "C and empty entries skipped", { { "LANGUAGE", ":C::ja_JP" }, { "LANG", "C.UTF-8" } }, { "ja-JP" } },
        { "an empty LC_ALL does not hide LANG", { { "LC_ALL", "" }, { "LANG", "es_ES" } }, { "es-ES" } },
    };
    for (auto const& c : cases) {
        // An unset name returns nullopt, unlike a name set to an empty string.
        auto lookup = [&](char const* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end())
                return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(languages_from_env(lookup), c.expected) << c.name;
    }
}

}
}
