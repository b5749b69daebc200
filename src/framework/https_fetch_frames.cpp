/*
 * Encodes a download request as a magic text, length-prefixed texts, a flag byte and four 64-bit
 * values, and decodes it with every field bounded by the bytes that remain; the answer travels as
 * frames built by encode_frame. Cursor walks a view of the request, and each read fails rather
 * than running past the end, so decode_fetch_request refuses a truncated, padded or oversized
 * request. FrameReader::next keeps the bytes received so far and an offset into them. It judges a
 * frame's kind from its first byte and checks the length against that kind's limit before waiting
 * for the payload, and returns nothing until the whole frame has come.
 */
#include "framework/https_fetch_frames.h"

namespace fw {

namespace {

constexpr std::string_view REQUEST_MAGIC = "LVG1";

// Little-endian, lowest byte first: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

void put_u64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// The caller must make sure bytes holds at least count of them; they are read lowest first, as
// put_u32 and put_u64 write them.
uint64_t get_le(std::string_view bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
    return value;
}

// A 32-bit little-endian length, then the bytes as they are.
void put_text(std::string& out, std::string_view text)
{
    put_u32(out, uint32_t(text.size()));
    out.append(text);
}

// Takes fields off the front of a view; each read returns false when too few bytes remain, and the
// caller then refuses the whole request.
class Cursor {
public:
    explicit Cursor(std::string_view bytes)
        : m_rest(bytes)
    {
    }

    bool u64(uint64_t& value)
    {
        if (m_rest.size() < 8)
            return false;
        value = get_le(m_rest, 8);
        m_rest.remove_prefix(8);
        return true;
    }

    // Signed values travel as their two's-complement bits, so -1 arrives as the u64
    // 0xFFFFFFFFFFFFFFFF and comes back as -1.
    bool i64(int64_t& value)
    {
        uint64_t raw;
        if (!u64(raw))
            return false;
        value = int64_t(raw);
        return true;
    }

    // Text for a C string: a NUL inside would cut it short.
    bool text(std::string& value)
    {
        if (m_rest.size() < 4)
            return false;
        // The length is checked against what remains before any of its bytes are taken.
        uint64_t length = get_le(m_rest, 4);
        m_rest.remove_prefix(4);
        if (length > m_rest.size())
            return false;
        value.assign(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        return value.find('\0') == std::string::npos;
    }

    bool byte(uint8_t& value)
    {
        if (m_rest.empty())
            return false;
        value = uint8_t(m_rest[0]);
        m_rest.remove_prefix(1);
        return true;
    }

    bool at_end() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

// The longest payload each kind may carry, with Alive and Done carrying none; a byte that is none
// of the five kinds gives nothing, which the reader treats as an error.
std::optional<size_t> payload_limit(uint8_t kind)
{
    switch (FrameKind(kind)) {
    case FrameKind::Alive:
    case FrameKind::Done:
        return 0;
    case FrameKind::Start:
        return START_PAYLOAD_BYTES;
    case FrameKind::Piece:
        return MAX_PIECE_BYTES;
    case FrameKind::Failed:
        return MAX_FAILURE_BYTES;
    }
    return std::nullopt;
}

}

std::string encode_fetch_request(FetchRequest const& request)
{
    // The magic comes first, so the decoder can refuse bytes that are not a request before reading
    // any field.
    std::string out(REQUEST_MAGIC);
    put_text(out, request.url);
    put_text(out, request.user_agent);
    // The flag tells an absent CA file from an empty one; when absent, an empty text still follows
    // so the layout stays the same.
    out.push_back(request.ca_file ? 1 : 0);
    put_text(out, request.ca_file.value_or(""));
    put_u64(out, request.max_bytes);
    put_u64(out, uint64_t(request.connect_timeout_seconds));
    put_u64(out, uint64_t(request.stall_seconds));
    put_u64(out, uint64_t(request.total_timeout_seconds));
    return out;
}

Result<FetchRequest> decode_fetch_request(std::string_view bytes)
{
    auto malformed = [] { return error("the download's request is malformed"); };
    // The size bound is checked before any field is read, so a huge input is refused at no cost.
    if (bytes.size() > MAX_FETCH_REQUEST_BYTES || !bytes.starts_with(REQUEST_MAGIC))
        return malformed();
    Cursor in(bytes.substr(REQUEST_MAGIC.size()));
    FetchRequest request;
    uint8_t has_ca = 0;
    std::string ca_file;
    // Fields are read in the order encode_fetch_request writes them; the flag must be 0 or 1, and
    // no byte may be left over.
    if (!in.text(request.url) || !in.text(request.user_agent) || !in.byte(has_ca) || has_ca > 1 || !in.text(ca_file)
        || !in.u64(request.max_bytes) || !in.i64(request.connect_timeout_seconds) || !in.i64(request.stall_seconds)
        || !in.i64(request.total_timeout_seconds) || !in.at_end())
        return malformed();
    // With the flag at 0 the CA text must be empty, so each request has only one accepted
    // encoding.
    if (has_ca)
        request.ca_file = std::move(ca_file);
    else if (!ca_file.empty())
        return malformed();
    return request;
}

// The header is FRAME_HEADER_BYTES, 5: the kind byte and a 32-bit little-endian payload length.
std::string encode_frame(FrameKind kind, std::string_view payload)
{
    std::string out;
    out.reserve(FRAME_HEADER_BYTES + payload.size());
    out.push_back(char(kind));
    put_u32(out, uint32_t(payload.size()));
    out.append(payload);
    return out;
}

// A body of 300 bytes gives the payload 01 2C 01 00 00 00 00 00 00; an unknown length gives a zero
// flag and a zero length.
std::string encode_start(std::optional<uint64_t> length)
{
    std::string payload(1, length ? 1 : 0);
    put_u64(payload, length.value_or(0));
    return encode_frame(FrameKind::Start, payload);
}

Result<std::optional<uint64_t>> decode_start(std::string_view payload)
{
    // Exactly 9 bytes and a flag of 0 or 1; a zero flag must come with a zero length, so the bytes
    // map to one answer.
    if (payload.size() != START_PAYLOAD_BYTES || uint8_t(payload[0]) > 1)
        return error("a malformed start of the answer");
    uint64_t length = get_le(payload.substr(1), 8);
    if (payload[0] == 0) {
        if (length != 0)
            return error("a malformed start of the answer");
        return std::optional<uint64_t>();
    }
    return std::optional<uint64_t>(length);
}

// Reads from m_offset on; an empty optional means more bytes are needed, and an error means the
// stream cannot be one of ours.
Result<std::optional<Frame>> FrameReader::next()
{
    std::string_view rest(m_buffer);
    rest.remove_prefix(m_offset);
    if (rest.empty())
        return std::optional<Frame>();
    // The kind is judged as soon as it comes, and the length before its bytes are waited for.
    auto limit = payload_limit(uint8_t(rest[0]));
    if (!limit)
        return error("a message of an unknown kind");
    // Only the kind byte may have come yet; with fewer than five bytes the length is not read.
    if (rest.size() < FRAME_HEADER_BYTES)
        return std::optional<Frame>();
    uint64_t length = get_le(rest.substr(1), 4);
    // An over-long frame is refused before its bytes are waited for, so the buffer never grows for
    // it: a Piece announcing 70000 bytes fails at once against 65536.
    if (length > *limit)
        return error("a message longer than its kind allows");
    // Start must be exactly 9 bytes, and empty Piece and Failed frames are refused; Alive and Done
    // are already held to zero by their limit.
    if (FrameKind(rest[0]) == FrameKind::Start && length != START_PAYLOAD_BYTES)
        return error("a malformed start of the answer");
    if (FrameKind(rest[0]) == FrameKind::Piece && length == 0)
        return error("an empty piece of the body");
    if (FrameKind(rest[0]) == FrameKind::Failed && length == 0)
        return error("a failure without a reason");
    // Nothing is consumed; the same header is checked again on the next call, once more bytes are
    // appended.
    if (rest.size() < FRAME_HEADER_BYTES + length)
        return std::optional<Frame>();
    Frame frame { FrameKind(rest[0]), std::string(rest.substr(FRAME_HEADER_BYTES, length)) };
    m_offset += FRAME_HEADER_BYTES + length;
    // The buffer is let go of once it is read through, so it holds at most about one frame.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > 2 * MAX_PIECE_BYTES) {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    return std::optional<Frame>(std::move(frame));
}

}
