#pragma once

// What a download's own process and the process that asked for it say to each other: the request
// as one block of fields, and the answer as frames of a kind byte, a 32-bit little-endian length and
// that many bytes. The asking side reads the answer as it would a stranger's: every length is
// bounded before anything is read for it.

#include "framework/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The argument that starts the program as a download's process. The program takes no options of its
// own, and a deep link always starts with its scheme, so no argument of a user's run looks like it.
constexpr char const* HTTPS_GET_CHILD_ARGUMENT = "--https-get-child";

struct FetchRequest {
    std::string url;
    std::string user_agent;
    std::optional<std::string> ca_file;
    uint64_t max_bytes { 0 };
    int64_t connect_timeout_seconds { 0 };
    int64_t stall_seconds { 0 };
    int64_t total_timeout_seconds { 0 };
};

// Far more than any address needs; a request past it is not sent.
constexpr size_t MAX_FETCH_REQUEST_BYTES = 64 * 1024;

std::string encode_fetch_request(FetchRequest const& request);
[[nodiscard]] Result<FetchRequest> decode_fetch_request(std::string_view bytes);

enum class FrameKind : uint8_t {
    // The download's process is alive: sent at start and at least once a second while it waits.
    Alive = 'A',
    // The answer's headers have come: one byte, 1 when a length follows, then the length (u64).
    Start = 'S',
    // A piece of the body.
    Piece = 'P',
    // The download failed: the reason, as text.
    Failed = 'F',
    // The whole body has come.
    Done = 'D',
};

constexpr size_t FRAME_HEADER_BYTES = 5;
constexpr size_t MAX_PIECE_BYTES = 64 * 1024;
constexpr size_t MAX_FAILURE_BYTES = 4096;
constexpr size_t START_PAYLOAD_BYTES = 9;

std::string encode_frame(FrameKind kind, std::string_view payload);
std::string encode_start(std::optional<uint64_t> length);
[[nodiscard]] Result<std::optional<uint64_t>> decode_start(std::string_view payload);

struct Frame {
    FrameKind kind;
    std::string payload;
};

// Cuts the bytes that come in into frames, refusing any that cannot be one of ours.
class FrameReader {
public:
    void append(char const* data, size_t size) { m_buffer.append(data, size); }
    // The next whole frame; nothing while its bytes have not all come.
    [[nodiscard]] Result<std::optional<Frame>> next();
    // True while part of a frame waits for the rest.
    bool holds_partial() const { return m_offset < m_buffer.size(); }

private:
    std::string m_buffer;
    size_t m_offset { 0 };
};

}
