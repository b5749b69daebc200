/*
 * Turns %XX escapes into bytes, in either letter case; any "%" lacking two hex digits fails the
 * whole text, as in "100%" or "%G1".
 */
#include "framework/percent.h"

namespace fw {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode_strict(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%2f" gives 2*16+15 = 47, a '/'; output is never rescanned, so "%2525" yields "%25".
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

}
