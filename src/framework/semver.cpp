/*
 * Parses, prints and orders semantic versions. parse splits off build metadata at the first "+",
 * then a pre-release at the first "-" of what is left, and needs exactly three numeric parts;
 * compare orders by the numbers, then by pre-release, and ignores build metadata.
 */
#include "framework/semver.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace fw {

namespace {

// Refuses empty text and leading zeros ("01"), but "0" passes. from_chars fails beyond the uint64
// range and must consume every character, so "1x" and "-1" fail.
bool parse_number(std::string_view text, uint64_t& out)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc {} && end == text.data() + text.size();
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Identifiers are ASCII letters, digits and "-", and none may be empty, so "a..b" and a trailing
// dot fail. With the flag, an all-digit identifier may not start with 0 ("01" is refused, "0a" is
// not).
bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero)
{
    if (text.empty())
        return false;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty())
            return false;
        bool numeric = true;
        for (char c : part) {
            bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!alnum)
                return false;
            if (c < '0' || c > '9')
                numeric = false;
        }
        if (numeric_no_leading_zero && numeric && part.size() > 1 && part[0] == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

}

Result<Version> Version::parse(std::string_view text)
{
    Version v;
    // Build metadata is split off first so that its hyphens are not read as a pre-release:
    // "1.2.3-rc.1+b-7" gives build "b-7", then pre "rc.1".
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build, false))
            return error("invalid build metadata in version: " + std::string(text));
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre, true))
            return error("invalid pre-release in version: " + std::string(text));
        text = text.substr(0, dash);
    }
    auto parts = split_dots(text);
    if (parts.size() != 3 || !parse_number(parts[0], v.major) || !parse_number(parts[1], v.minor)
        || !parse_number(parts[2], v.patch))
        return error("invalid version: " + std::string(text));
    return v;
}

// Build metadata is printed back, so two versions equal under == can still print differently.
std::string Version::to_string() const
{
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty())
        text += "-" + pre;
    if (!build.empty())
        text += "+" + build;
    return text;
}

std::strong_ordering Version::compare(Version const& other) const
{
    if (auto c = major <=> other.major; c != 0)
        return c;
    if (auto c = minor <=> other.minor; c != 0)
        return c;
    if (auto c = patch <=> other.patch; c != 0)
        return c;
    // A release ranks above its pre-releases: empty against non-empty is true <=> false, which is
    // greater, so 1.0.0 > 1.0.0-rc.
    if (pre.empty() || other.pre.empty())
        return pre.empty() <=> other.pre.empty();
    auto a = split_dots(pre);
    auto b = split_dots(other.pre);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool a_num = all_digits(a[i]);
        bool b_num = all_digits(b[i]);
        if (a_num && b_num) {
            // Of any length, without leading zeros: the longer is the larger, else digit by digit.
            if (auto c = a[i].size() <=> b[i].size(); c != 0)
                return c;
            if (auto c = a[i].compare(b[i]) <=> 0; c != 0)
                return c;
        } else if (a_num != b_num) {
            // Numeric identifiers rank below alphanumeric ones.
            return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
            return c;
        }
    }
    // When every shared identifier is equal, the longer list ranks higher: "rc.1" < "rc.1.0".
    return a.size() <=> b.size();
}

}
