#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Length of the well-formed sequence starting at bytes[i], or the length of the maximal
// ill-formed prefix as a negative number (at least -1). Inline: the JSON check calls it per
// non-ASCII character.
inline int utf8_sequence_at(std::string_view bytes, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    uint8_t lead = byte(i);
    if (lead < 0x80)
        return 1;
    int length;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return -k;
        uint8_t next = byte(i + k);
        uint8_t lo = k == 1 ? low : 0x80;
        uint8_t hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi)
            return -k;
    }
    return length;
}

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal ill-formed subsequence with U+FFFD, as decoders of the web platform do.
std::string utf8_lossy(std::string_view bytes);

// Text from outside as an error message quotes it: at most max_characters characters of it, then
// "…" when there was more; ill-formed sequences become U+FFFD, and no character is cut in two.
std::string excerpt(std::string_view text, size_t max_characters = 80);

}
