// Two versions split at the first NUL: parsing and an ordering that holds both ways.
#include "framework/semver.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto nul = text.find('\0');
    auto a = fw::Version::parse(text.substr(0, nul));
    auto b = fw::Version::parse(nul == std::string_view::npos ? text : text.substr(nul + 1));
    if (!a || !b)
        return 0;
    if ((*a <=> *a) != 0 || (*a <=> *b) != (0 <=> (*b <=> *a)))
        std::abort();
    if (auto again = fw::Version::parse(a->to_string()); !again || (*again <=> *a) != 0)
        std::abort();
    return 0;
}
