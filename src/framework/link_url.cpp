/*
 * Parses non-web URLs into a lower-case scheme and a normalised text. The input is trimmed and
 * stripped of tabs and line breaks, then cut into scheme, fragment, query and path. A path not
 * starting with '/' is opaque and barely encoded; otherwise an authority is read when it starts
 * with "//", and the segments are resolved. needs_encoding and encode give each part its own set
 * of characters to percent-encode.
 */
#include "framework/link_url.h"

#include "framework/utf8.h"

#include <vector>

namespace fw {

namespace {

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    Path,
    Userinfo,
};

// Controls and bytes above 0x7E are encoded in every set, so each byte of a multi-byte UTF-8
// character gets its own escape; each set then adds its own characters, userinfo's being the
// widest.
bool needs_encoding(unsigned char c, EncodeSet set)
{
    if (c < 0x20 || c > 0x7E)
        return true;
    auto in = [c](char const* chars) { return std::string_view(chars).find(char(c)) != std::string_view::npos; };
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return in(" \"<>`");
    case EncodeSet::Query:
        return in(" \"#<>");
    case EncodeSet::Path:
        return in(" \"#<>?^`{}");
    case EncodeSet::Userinfo:
        return in(" \"#<>?`{}/:;=@[\\]^|");
    }
    return false;
}

// Each encoded byte becomes '%' and two upper-case hex digits: a space gives "%20", and 'é' as
// UTF-8 C3 A9 gives "%C3%A9".
std::string encode(std::string_view text, EncodeSet set)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c, set)) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The encoded dot counts in either case: "%2E" as much as "%2e".
bool is_single_dot(std::string_view segment)
{
    return segment == "." || lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment)
{
    auto s = lower(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

}

std::optional<LinkUrl> parse_link_url(std::string_view raw)
{
    std::string input = utf8_lossy(raw);
    // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
    size_t begin = 0, end = input.size();
    // Bytes up to 0x20, the C0 controls and space, are trimmed at the ends only.
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20)
        --end;
    std::string text;
    for (size_t i = begin; i < end; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r')
            text += input[i];

    // Scheme.
    if (text.empty() || !is_alpha(text[0]))
        return std::nullopt;
    // A letter, then letters, digits, '+', '-' or '.', up to the first ':': "My+App:x" gives the
    // scheme "my+app". Without such a colon the text is not a URL.
    size_t colon = 1;
    while (colon < text.size()
        && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' || text[colon] == '-'
            || text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':')
        return std::nullopt;
    std::string scheme = lower(std::string_view(text).substr(0, colon));
    // Compared after lower-casing, so "HTTPS:" is refused too.
    for (auto const* web : { "http", "https", "ws", "wss", "ftp", "file" })
        if (scheme == web)
            return std::nullopt;
    std::string_view rest = std::string_view(text).substr(colon + 1);

    // Fragment and query come off the end first; neither may hold the other's delimiter before it.
    std::optional<std::string_view> fragment;
    // "x:a?b#c?d" gives the path "a", the query "b" and the fragment "c?d".
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> query;
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }

    std::string href = scheme + ":";
    if (!rest.starts_with("/")) {
        // An opaque path: only controls and non-ASCII are encoded, and a space right before the
        // query or fragment, which would otherwise be lost when they are taken off.
        std::string path = encode(rest, EncodeSet::C0Control);
        if ((query || fragment) && path.ends_with(' '))
            path.replace(path.size() - 1, 1, "%20");
        href += path;
    } else {
        bool has_host = rest.starts_with("//");
        if (has_host) {
            rest.remove_prefix(2);
            size_t slash = rest.find('/');
            std::string_view authority = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            std::string userinfo;
            // The last '@' ends the credentials, so "a@b@c" has the user "a@b", encoded as
            // "a%40b", and the host "c".
            auto at = authority.rfind('@');
            // After "@" or before ":" a host must follow.
            if (at != std::string_view::npos && at + 1 == authority.size())
                return std::nullopt;
            if (at != std::string_view::npos) {
                std::string_view credentials = authority.substr(0, at);
                authority = authority.substr(at + 1);
                // The first ':' splits user from password, so the password may hold further
                // colons, which are encoded.
                auto split = credentials.find(':');
                std::string user = encode(credentials.substr(0, split), EncodeSet::Userinfo);
                std::string password = split == std::string_view::npos
                    ? std::string()
                    : encode(credentials.substr(split + 1), EncodeSet::Userinfo);
                // Empty credentials, as in "@host" or ":@host", leave no userinfo at all.
                if (!user.empty() || !password.empty())
                    userinfo = user + (password.empty() ? "" : ":" + password) + "@";
            }
            std::string_view host = authority;
            std::string port;
            // Digits are checked as they are read and refused past 65535; leading zeros go ("0080"
            // gives "80"), and an empty port after ':' is dropped.
            if (auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
                host = authority.substr(0, port_colon);
                std::string_view digits = authority.substr(port_colon + 1);
                unsigned long value = 0;
                for (char c : digits) {
                    if (!is_digit(c))
                        return std::nullopt;
                    value = value * 10 + unsigned(c - '0');
                    if (value > 65535)
                        return std::nullopt;
                }
                if (!digits.empty())
                    port = std::to_string(value);
            }
            // The explicit length 17 keeps the leading NUL in the set; '[' among these refuses
            // bracketed hosts.
            for (char c : host)
                if (std::string_view(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)).find(c) != std::string_view::npos)
                    return std::nullopt;
            if (host.empty() && (!userinfo.empty() || authority.find(':') != std::string_view::npos))
                return std::nullopt;
            // The host keeps its case; only controls and non-ASCII bytes are encoded.
            href += "//" + userinfo + encode(host, EncodeSet::C0Control) + (port.empty() ? "" : ":" + port);
        }
        // Path segments, with "." and ".." resolved.
        std::vector<std::string> segments;
        // "x:/a/./b/../c" gives the segments "a" and "c", written as "x:/a/c".
        if (!rest.empty()) {
            std::string_view path = rest.substr(1);
            while (true) {
                size_t slash = path.find('/');
                bool last = slash == std::string_view::npos;
                std::string_view segment = path.substr(0, slash);
                // ".." never climbs above the root; as the last segment it leaves an empty one, so
                // "/a/b/.." gives "/a/".
                if (is_double_dot(segment)) {
                    if (!segments.empty())
                        segments.pop_back();
                    if (last)
                        segments.emplace_back();
                } else if (is_single_dot(segment)) {
                    if (last)
                        segments.emplace_back();
                } else {
                    segments.push_back(encode(segment, EncodeSet::Path));
                }
                if (last)
                    break;
                path = path.substr(slash + 1);
            }
        }
        // Without a host, a path that begins with an empty segment would read as one.
        if (!has_host && segments.size() > 1 && segments[0].empty())
            href += "/.";
        // "x:/.//a" keeps its "/." since the segments are "" and "a", and "x:/" gives one empty
        // segment and stays "x:/".
        for (auto const& segment : segments)
            href += "/" + segment;
    }
    // The query set leaves '?' as it is, and the fragment set leaves '#', so those delimiters
    // survive inside their parts.
    if (query)
        href += "?" + encode(*query, EncodeSet::Query);
    if (fragment)
        href += "#" + encode(*fragment, EncodeSet::Fragment);
    return LinkUrl { scheme, href };
}

}
