#pragma once

#include <string_view>

namespace fw {

enum class Wildcards {
    StarAndQuestion, // "*" any run of characters, "?" exactly one
    StarOnly, // "*" any run of characters; "?" is itself
};

// Whether the whole text matches the pattern.
bool wildcard_match(std::string_view pattern, std::string_view text, Wildcards kind = Wildcards::StarAndQuestion);

}
