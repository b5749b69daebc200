#pragma once

#include "framework/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// An absolute http or https URL of a named host, as the configuration's addresses are written.
struct HttpUrl {
    std::string scheme; // "http" or "https"
    std::string host; // lower-case
    uint16_t port { 0 }; // the scheme's default when none is written
    std::string path; // from its "/" to the end, query included; "/" when none is written
    bool operator==(HttpUrl const&) const = default;
};

// Parses text such as "http://localhost:5173/"; anything else (another scheme, user info, an
// empty or bracketed host, a port out of range, spaces or controls) fails with a text.
Result<HttpUrl> parse_http_url(std::string_view text);

}
