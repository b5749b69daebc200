/*
 * Matches remembering only the last '*': on a mismatch it goes back to just after that star and
 * lets the star take one more text character.
 */
#include "framework/wildcard.h"

namespace fw {

bool wildcard_match(std::string_view pattern, std::string_view text, Wildcards kind)
{
    bool const question = kind == Wildcards::StarAndQuestion;
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] != '*' && ((question && pattern[p] == '?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // "a*c" against "abbc": the star first takes nothing, then "b", then "bb", after which
            // "c" matches the last character.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so an empty text matches only a pattern made of stars.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}
