// window-place.json as the program reads it back: any text, never a crash; what it accepts
// writes back to a text that reads as the same place.
#include "program/window_place.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto place = lumivane::read_place(std::string_view(reinterpret_cast<char const*>(data), size));
    if (place) {
        auto again = lumivane::read_place(lumivane::write_place(*place));
        if (!again || lumivane::write_place(*again) != lumivane::write_place(*place))
            std::abort();
    }
    return 0;
}
