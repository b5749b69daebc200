/*
 * Checks the byte formats that carry a download between processes: fetch requests through
 * encode_fetch_request and decode_fetch_request, and frames through encode_frame, encode_start and
 * FrameReader. Whole requests must round-trip. Every truncation and each hand-damaged encoding
 * must give the one malformed-request error. A frame stream must come out the same however it is
 * cut. Each kind's bounds are judged from the header, and the start payload must say whether a
 * length was announced.
 */
#include "framework/https_fetch_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fw::FrameKind;

// Each field holds a value a careless encoding would lose. max_bytes is 2^40 + 7, which needs more
// than 32 bits and has low bits set. stall_seconds of -1 and total_timeout_seconds of 0 check that
// negative and zero values survive.
fw::FetchRequest sample_request()
{
    fw::FetchRequest request;
    request.url = "https://releases.example/latest.json?channel=stable";
    request.user_agent = "Lumivane/1.5.3";
    request.ca_file = "/tmp/cert.pem";
    request.max_bytes = (uint64_t(1) << 40) + 7;
    request.connect_timeout_seconds = 20;
    request.stall_seconds = -1;
    request.total_timeout_seconds = 0;
    return request;
}

void expect_same(fw::FetchRequest const& a, fw::FetchRequest const& b, char const* what)
{
    EXPECT_EQ(a.url, b.url) << what;
    EXPECT_EQ(a.user_agent, b.user_agent) << what;
    EXPECT_EQ(a.ca_file, b.ca_file) << what;
    EXPECT_EQ(a.max_bytes, b.max_bytes) << what;
    EXPECT_EQ(a.connect_timeout_seconds, b.connect_timeout_seconds) << what;
    EXPECT_EQ(a.stall_seconds, b.stall_seconds) << what;
    EXPECT_EQ(a.total_timeout_seconds, b.total_timeout_seconds) << what;
}

TEST(FetchRequest, ComesThroughWhole)
{
    auto with_ca = sample_request();
    auto without_ca = sample_request();
    // No certificate file and an empty user agent, so the optional's absent branch and a
    // zero-length text are both round-tripped.
    without_ca.ca_file.reset();
    without_ca.user_agent.clear();
    for (auto const* request : { &with_ca, &without_ca }) {
        auto decoded = fw::decode_fetch_request(fw::encode_fetch_request(*request));
        ASSERT_TRUE(decoded) << decoded.error();
        expect_same(*decoded, *request, request->ca_file ? "with a certificate file" : "without");
    }
}

TEST(FetchRequest, AnythingButAWholeRequestIsRefused)
{
    auto good = fw::encode_fetch_request(sample_request());
    // Every request cut short.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(fw::decode_fetch_request(good.substr(0, length))) << "cut to " << length << " bytes";

    auto with_nul = sample_request();
    // The explicit length 37 keeps the embedded NUL and the second address, which a C string would
    // drop. The decoder must refuse such an address rather than cut it at the NUL.
    with_nul.url = std::string("https://a.example/\0https://b.example/", 37);
    auto empty_ca = sample_request();
    empty_ca.ca_file.reset();
    auto marks_ca = fw::encode_fetch_request(empty_ca);
    // The byte that says whether a certificate file follows, after the magic and two texts.
    size_t flag = 4 + 4 + empty_ca.url.size() + 4 + empty_ca.user_agent.size();
    // The offset is taken from empty_ca, which differs from good only after the flag, so the flag
    // sits at the same place in both: 4 magic bytes, then each text behind a 4-byte length.
    auto no_flag_but_file = good;
    // With the flag cleared, the certificate file's bytes stay behind it as trailing bytes the
    // decoder must refuse.
    no_flag_but_file[flag] = 0;
    marks_ca[flag] = 2;
    auto long_text = good;
    // Byte 4 is the first byte of the address's 4-byte length; overwriting it with 0xff is meant
    // to make that length run past the end of the encoding.
    long_text[4] = '\xff';
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        { "a byte more", good + "x" },
        { "another magic", "LVG2" + good.substr(4) },
        { "a NUL in the address", fw::encode_fetch_request(with_nul) },
        { "a flag that is neither 0 nor 1", marks_ca },
        { "a certificate file without its flag", no_flag_but_file },
        { "a text longer than what follows", long_text },
        { "past the size of any request", std::string(fw::MAX_FETCH_REQUEST_BYTES + 1, 'x') },
    };
    for (auto const& c : cases) {
        auto decoded = fw::decode_fetch_request(c.bytes);
        ASSERT_FALSE(decoded) << c.what;
        // Every refusal gives the same text, whatever byte was wrong.
        EXPECT_EQ(decoded.error(), "the download's request is malformed") << c.what;
    }
}

TEST(FrameReader, FramesComeOutWholeHoweverTheBytesAreCut)
{
    // A start announcing 258 bytes, as it goes on the wire, then a piece, a heartbeat and the end.
    std::string wire = std::string("S\x09\0\0\0\x01\x02\x01\0\0\0\0\0\0", 14)
        + fw::encode_frame(FrameKind::Piece, "abc") + fw::encode_frame(FrameKind::Alive, {})
        + fw::encode_frame(FrameKind::Done, {});
    // The header is the kind letter and a little-endian length of 9. In the payload, flag 1 says a
    // length follows, and the 8 little-endian bytes 02 01 00… give 0x0102 = 258. encode_start must
    // produce exactly these bytes.
    EXPECT_EQ(wire.substr(0, 14), fw::encode_start(258));
    // Widths 1, 3 and 7 split headers and payloads at different points, and the full size feeds
    // all at once. A fresh reader per width carries nothing over.
    for (size_t step : { size_t(1), size_t(3), size_t(7), wire.size() }) {
        fw::FrameReader reader;
        std::vector<fw::Frame> frames;
        for (size_t at = 0; at < wire.size(); at += step) {
            auto piece = wire.substr(at, step);
            reader.append(piece.data(), piece.size());
            // next gives an error on a malformed frame, an empty optional when it needs more
            // bytes, and a frame otherwise. Draining after each append therefore collects every
            // frame completed so far.
            while (true) {
                auto frame = reader.next();
                ASSERT_TRUE(frame) << frame.error();
                if (!*frame)
                    break;
                frames.push_back(std::move(**frame));
            }
        }
        EXPECT_FALSE(reader.holds_partial()) << step;
        ASSERT_EQ(frames.size(), 4u) << step;
        EXPECT_EQ(frames[0].kind, FrameKind::Start);
        auto length = fw::decode_start(frames[0].payload);
        ASSERT_TRUE(length) << length.error();
        EXPECT_EQ(*length, std::optional<uint64_t>(258));
        EXPECT_EQ(frames[1].kind, FrameKind::Piece);
        EXPECT_EQ(frames[1].payload, "abc");
        EXPECT_EQ(frames[2].kind, FrameKind::Alive);
        EXPECT_EQ(frames[3].kind, FrameKind::Done);
    }
}

TEST(FrameReader, RefusesFramesThatCannotBeOurs)
{
    // Little-endian, the second piece's length 01 00 01 00 is 65537, one past the piece bound, and
    // the failure text's 01 10 00 00 is 4097; neither payload is present, so the header alone
    // decides.
    struct Case {
        char const* what;
        std::string bytes;
        char const* error;
    } const cases[] = {
        { "an unknown kind", "X", "a message of an unknown kind" },
        // Judged from the header alone: nothing waits for the 4 GiB it claims.
        { "a piece past its bound", std::string("P\xff\xff\xff\xff", 5), "a message longer than its kind allows" },
        { "a piece one byte past its bound", std::string("P\x01\x00\x01\x00", 5),
            "a message longer than its kind allows" },
        { "a failure text past its bound", std::string("F\x01\x10\0\0", 5), "a message longer than its kind allows" },
        { "a heartbeat with bytes", std::string("A\x01\0\0\0x", 6), "a message longer than its kind allows" },
        { "a short start", std::string("S\x08\0\0\0", 5), "a malformed start of the answer" },
        { "an empty piece", std::string("P\0\0\0\0", 5), "an empty piece of the body" },
        { "a failure without a reason", std::string("F\0\0\0\0", 5), "a failure without a reason" },
    };
    for (auto const& c : cases) {
        fw::FrameReader reader;
        reader.append(c.bytes.data(), c.bytes.size());
        auto frame = reader.next();
        ASSERT_FALSE(frame) << c.what;
        EXPECT_EQ(frame.error(), c.error) << c.what;
    }
    // A piece of the largest size is one of ours.
    fw::FrameReader reader;
    // A payload of exactly MAX_PIECE_BYTES must pass, pinning the bound from the accepting side.
    auto largest = fw::encode_frame(FrameKind::Piece, std::string(fw::MAX_PIECE_BYTES, 'x'));
    reader.append(largest.data(), largest.size());
    auto frame = reader.next();
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ((*frame)->payload.size(), fw::MAX_PIECE_BYTES);
}

TEST(FrameReader, StartsSayWhetherALengthCame)
{
    // A start payload is 9 bytes: flag 0 means no length and 1 means a length, followed by 8
    // length bytes. With flag 0 the rest must be zero, any flag above 1 is refused, and all 0xff
    // decodes to UINT64_MAX.
    struct Case {
        std::string payload;
        std::optional<uint64_t> length;
        bool valid;
    } const cases[] = {
        { std::string("\0\0\0\0\0\0\0\0\0", 9), std::nullopt, true },
        { std::string("\x01\0\0\0\0\0\0\0\0", 9), 0, true },
        { std::string("\x01\xff\xff\xff\xff\xff\xff\xff\xff", 9), UINT64_MAX, true },
        { std::string("\x02\0\0\0\0\0\0\0\0", 9), std::nullopt, false },
        { std::string("\0\x01\0\0\0\0\0\0\0", 9), std::nullopt, false },
    };
    for (auto const& c : cases) {
        auto length = fw::decode_start(c.payload);
        ASSERT_EQ(bool(length), c.valid) << testing::PrintToString(c.payload);
        if (c.valid) {
            EXPECT_EQ(*length, c.length);
        }
    }
}

}
