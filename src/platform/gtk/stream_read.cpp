/*
 * Drains a pollable body stream into a byte vector in chunks of BODY_CHUNK without blocking,
 * stopping at end of stream, on error, or once the vector passes the limit.
 */
#include "platform/gtk/stream_read.h"

#include "platform/gtk/gobject_ptr.h"

namespace gtk {

ReadNow read_ready(GInputStream* stream, std::vector<uint8_t>& body, size_t limit)
{
    if (body.size() > limit)
        return ReadNow::Done;
    if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream)))
        return ReadNow::Later;
    auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
    uint8_t buffer[BODY_CHUNK];
    for (;;) {
        GError* raw_error = nullptr;
        auto got = g_pollable_input_stream_read_nonblocking(pollable, buffer, sizeof buffer, nullptr, &raw_error);
        GErrorPtr error(raw_error);
        if (got < 0)
            return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) ? ReadNow::Later : ReadNow::Failed;
        if (got == 0)
            return ReadNow::Done;
        body.insert(body.end(), buffer, buffer + got);
        // The limit is checked only after a chunk is appended, so body can overshoot it by up to a
        // chunk: with limit 100 and an empty body, a first read of 65536 bytes returns Done with
        // all 65536 kept.
        if (body.size() > limit)
            return ReadNow::Done;
    }
}

}
