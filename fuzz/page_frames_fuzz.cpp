// A page's channel as the host reads it: bytes from the page process, in pieces of any size.
#include "platform/gtk/page_channel.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces the stream comes in.
    size_t piece = data[0] ? data[0] : 1;
    std::string stream(reinterpret_cast<char const*>(data + 1), size - 1);
    constexpr size_t MAX = 4096;
    gtk::FrameReader reader(MAX);
    std::string handed; // every frame handed on, with its header again
    for (size_t at = 0; at < stream.size(); at += piece) {
        bool fed = reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
        while (auto frame = reader.next()) {
            if (frame->size() > MAX)
                __builtin_trap();
            handed += gtk::frame_header(frame->size()) + *frame;
        }
        if (!fed)
            break;
    }
    // What was handed on is the stream's beginning, frame by frame.
    if (stream.compare(0, handed.size(), handed) != 0)
        __builtin_trap();
    // What is left is less than a whole frame, or a frame announcing more than the most.
    std::string rest = stream.substr(handed.size());
    if (rest.size() >= gtk::PAGE_FRAME_HEADER) {
        size_t length = gtk::frame_length(rest.data());
        if (length <= MAX && rest.size() >= gtk::PAGE_FRAME_HEADER + length)
            __builtin_trap();
        if (length > MAX && !reader.broken())
            __builtin_trap();
    }
    return 0;
}
