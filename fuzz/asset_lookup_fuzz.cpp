// Request paths of the program's own origin: percent-decoding and asset lookup.
#include "framework/assets.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static auto const assets = fw::embedded_web_assets();
    std::string_view path(reinterpret_cast<char const*>(data), size);
    (void)fw::percent_decode(path);
    auto served = fw::serve_asset(assets, "default-src 'self'", path, [] { return uint64_t(7); });
    if (served && !assets.get(served->key))
        std::abort();
    return 0;
}
