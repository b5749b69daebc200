/*
 * Turns POSIX locale names into language tags and gathers the user's languages from the
 * environment in order. languages_from_env feeds each entry of LANGUAGE, then the first non-empty
 * of LC_ALL, LC_MESSAGES and LANG, to language_of_locale and keeps only first appearances.
 */
#include "framework/languages.h"

#include <algorithm>

namespace fw {

namespace {

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_alnum(char c)
{
    return is_alpha(c) || (c >= '0' && c <= '9');
}

}

std::optional<std::string> language_of_locale(std::string_view locale)
{
    // Codeset and modifier go first: "de_DE.UTF-8@euro" becomes "de_DE".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return std::nullopt;
    auto separator = locale.find_first_of("_-");
    auto language = locale.substr(0, separator);
    // The language is 2 to 8 ASCII letters, lower-cased by setting bit 0x20: "EN" gives "en".
    if (language.size() < 2 || language.size() > 8 || !std::ranges::all_of(language, is_alpha))
        return std::nullopt;
    std::string result;
    for (char c : language)
        result += char(c | 0x20);
    if (separator == std::string_view::npos)
        return result;
    auto region = locale.substr(separator + 1);
    // The region after '_' or '-' is up to 8 letters or digits, with letters upper-cased: "pt_br"
    // gives "pt-BR", while "de_" gives nothing at all.
    if (region.empty() || region.size() > 8 || !std::ranges::all_of(region, is_alnum))
        return std::nullopt;
    result += '-';
    for (char c : region)
        result += is_alpha(c) ? char(c & ~0x20) : c;
    return result;
}

std::vector<std::string> languages_from_env(EnvLookup const& env)
{
    std::vector<std::string> result;
    auto add = [&](std::string_view locale) {
        auto language = language_of_locale(locale);
        if (language && std::ranges::find(result, *language) == result.end())
            result.push_back(*language);
    };
    // Empty entries, as in "fr::de", give nothing and are passed over.
    if (auto list = env("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (char const* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        // An empty variable counts as unset, so LANG is reached when LC_ALL is empty.
        if (auto value = env(name); value && !value->empty()) {
            add(*value);
            break;
        }
    }
    return result;
}

}
