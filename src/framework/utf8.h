#pragma once

#include <string>
#include <string_view>

namespace fw {

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal ill-formed subsequence with U+FFFD, as decoders of the web platform do.
std::string utf8_lossy(std::string_view bytes);

}
