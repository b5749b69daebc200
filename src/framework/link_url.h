#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct LinkUrl {
    std::string scheme; // lower-case
    std::string href; // the serialised, normalised text
};

// Parses text as an absolute URL of a non-web scheme by the web platform's URL rules (no base
// URL): surrounding control characters and spaces are dropped, tabs and line breaks removed, the
// scheme lower-cased, "." and ".." path segments resolved and the characters each part may not
// hold percent-encoded. Web schemes (http, https, ws, wss, ftp, file) and bracketed hosts are
// not links of the program and give nothing, as does text that is not a URL.
std::optional<LinkUrl> parse_link_url(std::string_view text);

}
