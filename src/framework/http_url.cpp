/*
 * Checks and splits an absolute http or https URL. It rejects controls, spaces and non-ASCII
 * first, and the prefix sets the scheme and default port. The authority runs to the first '/', '?'
 * or '#'. Any failure gives the same text quoting the input.
 */
#include "framework/http_url.h"

namespace fw {

Result<HttpUrl> parse_http_url(std::string_view text)
{
    auto fail = [&] { return error("not an http or https URL: \"" + std::string(text) + "\""); };
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return fail();
    HttpUrl url;
    std::string_view rest;
    if (text.starts_with("http://")) {
        url.scheme = "http";
        url.port = 80;
        rest = text.substr(7);
    } else if (text.starts_with("https://")) {
        url.scheme = "https";
        url.port = 443;
        rest = text.substr(8);
    } else {
        return fail();
    }
    auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    url.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
    if (url.path[0] != '/')
        url.path = "/" + url.path;
    auto colon = authority.find(':');
    auto host = authority.substr(0, colon);
    if (host.empty())
        return fail();
    for (char c : host) {
        // '@' and '[' fail here, so user info and bracketed hosts are refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return fail();
        url.host += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (colon != std::string_view::npos) {
        auto digits = authority.substr(colon + 1);
        // At most five digits cannot overflow value; 65536 to 99999 fail below.
        if (digits.empty() || digits.size() > 5)
            return fail();
        unsigned value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return fail();
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535)
            return fail();
        url.port = uint16_t(value);
    }
    return url;
}

}
