// The link parser: any text, never a crash; what it accepts is a link of its own scheme.
#include "framework/link_url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto url = fw::parse_link_url(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!url)
        return 0;
    if (url->scheme.empty() || !url->href.starts_with(url->scheme + ":"))
        std::abort();
    // Controls and non-ASCII are always percent-encoded; spaces stay only inside an opaque path.
    for (unsigned char c : url->href)
        if (c < 0x20 || c >= 0x7F)
            std::abort();
    return 0;
}
