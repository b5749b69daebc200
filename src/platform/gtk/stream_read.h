#pragma once

// Reading a request body the engine hands over as a stream, without a display.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtk {

enum class ReadNow { Done, Failed, Later };

// The most read from a body stream at a time.
inline constexpr size_t BODY_CHUNK = 64 * 1024;

// Appends to body what the stream has ready, without blocking: the engine keeps what the page sent
// in memory, so the whole body arrives in this turn of the loop instead of a chunk a turn. Done at
// the end of the stream, or once body is past limit, already or on the way (the rest is left
// unread); Later when the stream has nothing more ready yet or cannot be read without blocking;
// Failed on a read error.
ReadNow read_ready(GInputStream* stream, std::vector<uint8_t>& body, size_t limit);

}
