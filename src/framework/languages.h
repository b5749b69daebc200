#pragma once

#include "framework/paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// A POSIX locale name as a language name: "de_DE.UTF-8@euro" gives "de-DE"; nothing for "C",
// "POSIX" and what is not a language.
std::optional<std::string> language_of_locale(std::string_view locale);

// The user's preferred UI languages, most preferred first and without repeats: the entries of
// LANGUAGE (a colon list), then the locale of messages (LC_ALL, else LC_MESSAGES, else LANG).
std::vector<std::string> languages_from_env(EnvLookup const& env);

}
