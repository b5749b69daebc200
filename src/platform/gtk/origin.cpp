/*
 * Reduces a URI to its lowercased scheme and authority, dropping any user info up to the last '@'.
 */
#include "platform/gtk/origin.h"

#include <algorithm>
#include <cctype>

namespace gtk {

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

}

std::string origin_of(std::string_view uri)
{
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || uri.substr(colon + 1, 2) != "//")
        return "null";
    auto scheme = lower(uri.substr(0, colon));
    auto rest = uri.substr(colon + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty())
        return "null";
    return scheme + "://" + lower(authority);
}

}
