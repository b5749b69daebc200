// The bytes a peer sends over the single-instance socket, complete or cut off.
#include "framework/components/single_instance.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    for (bool complete : { false, true }) {
        std::string text;
        if (fw::decode_hand_over(bytes, complete, text) != fw::Received::Message)
            continue;
        if (text.size() > fw::MAX_HAND_OVER || text.find('\0') != std::string::npos)
            std::abort();
        auto hand_over = fw::split_hand_over(text);
        // Joined again, valid text splits into the same pieces.
        if (fw::split_hand_over(fw::hand_over_text(hand_over.cwd, hand_over.args)) != hand_over)
            std::abort();
    }
    return 0;
}
