// A page's channel as the host reads it: bytes from the page process, in pieces of any size.
#include "platform/gtk/page_channel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces the stream comes in.
    size_t piece = data[0] ? data[0] : 1;
    std::string stream(reinterpret_cast<char const*>(data + 1), size - 1);
    constexpr size_t MAX_FRAME = 4096;
    constexpr size_t MAX_MESSAGE = 3 * MAX_FRAME;
    gtk::FrameReader reader(MAX_FRAME, MAX_MESSAGE);
    std::vector<std::string> handed;
    for (size_t at = 0; at < stream.size(); at += piece) {
        bool fed = reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
        while (auto message = reader.next()) {
            if (message->size() > MAX_MESSAGE)
                __builtin_trap();
            handed.push_back(std::move(*message));
        }
        if (!fed)
            break;
    }

    // The same stream read whole, frame by frame: the messages it holds up to the first frame past
    // the most, or the first message that would grow past its most.
    std::vector<std::string> expected;
    std::string message;
    bool broken = false;
    for (size_t at = 0; at + gtk::PAGE_FRAME_HEADER <= stream.size();) {
        size_t length = gtk::frame_length(stream.data() + at);
        if (length > MAX_FRAME || message.size() + length > MAX_MESSAGE) {
            broken = true;
            break;
        }
        if (stream.size() - at - gtk::PAGE_FRAME_HEADER < length)
            break;
        message += stream.substr(at + gtk::PAGE_FRAME_HEADER, length);
        if (!gtk::frame_continues(stream.data() + at))
            expected.push_back(std::exchange(message, std::string()));
        at += gtk::PAGE_FRAME_HEADER + length;
    }
    if (handed != expected || reader.broken() != broken)
        __builtin_trap();
    return 0;
}
