/*
 * Walks text one UTF-8 sequence at a time with utf8_sequence_at, either rejecting at the first
 * ill-formed run or copying well-formed sequences and replacing each ill-formed run.
 */
#include "framework/utf8.h"

#include <algorithm>
#include <cstdint>

namespace fw {

bool is_valid_utf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        int n = utf8_sequence_at(bytes, i);
        if (n < 0)
            return false;
        i += size_t(n);
    }
    return true;
}

std::string excerpt(std::string_view text, size_t max_characters)
{
    std::string out;
    out.reserve(std::min(text.size(), max_characters));
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        // Checked only while bytes remain, so text of exactly max_characters characters gets no
        // marker: "abc" with 3 stays "abc", while "abcd" gives "abc" plus the marker.
        if (characters == max_characters)
            return out + "\xE2\x80\xA6";
        int n = utf8_sequence_at(text, i);
        if (n > 0) {
            out.append(text.substr(i, size_t(n)));
            i += size_t(n);
        } else {
            out += "\xEF\xBF\xBD";
            // n is negative here, so -n skips the whole ill-formed run, at least one byte.
            i += size_t(-n);
        }
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes)
{
    return excerpt(bytes, std::string_view::npos);
}

}
