#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The value of one hexadecimal digit, or -1.
int hex_digit(char c);

// Decodes %XX escapes into bytes; nothing when an escape is malformed.
std::optional<std::string> percent_decode_strict(std::string_view text);

}
