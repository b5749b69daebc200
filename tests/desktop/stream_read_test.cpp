/*
 * Tests read_ready, which appends to a byte vector what a GInputStream gives without blocking, and
 * answers Done, Later or Failed. The streams come from memory, a pipe, a temporary file and a gzip
 * decoder over bytes that are not gzip. Together they cover a whole body, a body past the limit,
 * data arriving in two parts, a stream that cannot be polled and a read that fails.
 */
#include "platform/gtk/stream_read.h"

#include <gio/gunixinputstream.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace gtk {
namespace {

// Different seeds make the two writes to the pipe tell apart in the joined body.
std::vector<uint8_t> pattern(size_t size, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

GInputStream* memory_stream(std::vector<uint8_t> const& bytes)
{
    // The stream takes its own copy from g_memdup2 and frees it with g_free, so bytes need not
    // outlive the stream.
    return g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()), gssize(bytes.size()), g_free);
}

// A stream of a file on disk: it cannot be polled.
GInputStream* file_stream()
{
    gchar* path = nullptr;
    int fd = g_file_open_tmp("stream-read-XXXXXX", &path, nullptr);
    if (fd < 0)
        return nullptr;
    bool written = write(fd, "{}", 2) == 2;
    close(fd);
    auto* file = g_file_new_for_path(path);
    // If writing the file failed, no stream is returned; callers assert that one came back.
    auto* stream = written ? G_INPUT_STREAM(g_file_read(file, nullptr, nullptr)) : nullptr;
    // The open stream keeps reading the file after its name is gone.
    g_unlink(path);
    g_object_unref(file);
    g_free(path);
    return stream;
}

TEST(StreamRead, ReadsAWholeBodyHeldInMemoryAtOnce)
{
    struct Case {
        size_t size;
        size_t limit;
    } const cases[] = {
        { 0, 1024 },
        { 2, 1024 },
        { 64 * 1024, 1024 * 1024 },
        { 1024 * 1024 + 3, 4 * 1024 * 1024 },
        // Exactly at the limit is still a whole body.
        { 100 * 1024, 100 * 1024 },
    };
    for (auto const& c : cases) {
        auto sent = pattern(c.size);
        auto* stream = memory_stream(sent);
        std::vector<uint8_t> body;
        EXPECT_EQ(read_ready(stream, body, c.limit), ReadNow::Done) << c.size;
        EXPECT_EQ(body, sent) << c.size;
        g_object_unref(stream);
    }
}

TEST(StreamRead, StopsPastTheLimitAndLeavesTheRestUnread)
{
    auto sent = pattern(1024 * 1024);
    auto* stream = memory_stream(sent);
    std::vector<uint8_t> body;
    // The read stops at a point past the limit but short of the whole MiB, and what it read
    // matches the start of the stream.
    EXPECT_EQ(read_ready(stream, body, 100 * 1024), ReadNow::Done);
    EXPECT_GT(body.size(), 100u * 1024);
    EXPECT_LT(body.size(), sent.size());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), sent.begin()));
    // A body already past the limit reads no further, even from a stream that cannot be polled.
    auto kept = body.size();
    EXPECT_EQ(read_ready(stream, body, 100 * 1024), ReadNow::Done);
    EXPECT_EQ(body.size(), kept);
    auto* file = file_stream();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_ready(file, body, 100 * 1024), ReadNow::Done);
    EXPECT_EQ(body.size(), kept);
    g_object_unref(file);
    uint8_t next = 0;
    // The byte after the body can still be read, so read_ready left the rest of the stream in
    // place.
    EXPECT_EQ(g_input_stream_read(stream, &next, 1, nullptr, nullptr), 1);
    g_object_unref(stream);
}

TEST(StreamRead, KeepsWhatWasReadyAndWaitsForTheRest)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto* stream = g_unix_input_stream_new(fds[0], TRUE);
    auto first = pattern(1000, 1), second = pattern(500, 2);
    ASSERT_EQ(write(fds[1], first.data(), first.size()), ssize_t(first.size()));

    std::vector<uint8_t> body;
    // The writer is still open: the 1000 ready bytes are appended, and the answer is Later rather
    // than Done.
    EXPECT_EQ(read_ready(stream, body, 1024 * 1024), ReadNow::Later);
    EXPECT_EQ(body, first);
    // Nothing new: still later, nothing added.
    EXPECT_EQ(read_ready(stream, body, 1024 * 1024), ReadNow::Later);
    EXPECT_EQ(body.size(), first.size());

    ASSERT_EQ(write(fds[1], second.data(), second.size()), ssize_t(second.size()));
    close(fds[1]);
    // With the writer closed, the last 500 bytes and then end of stream give Done.
    EXPECT_EQ(read_ready(stream, body, 1024 * 1024), ReadNow::Done);
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(body, expected);
    g_object_unref(stream);
}

// Undecodable bytes behind a decoder that can be polled: reading fails.
GInputStream* failing_stream()
{
    std::string garbage = "this is not gzip data at all";
    auto* base = memory_stream(std::vector<uint8_t>(garbage.begin(), garbage.end()));
    auto* decoder = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    auto* stream = g_converter_input_stream_new(base, G_CONVERTER(decoder));
    // The converter stream holds its own references to the decoder and the base stream, so the
    // local ones can go.
    g_object_unref(decoder);
    g_object_unref(base);
    return stream;
}

TEST(StreamRead, StreamsThatGiveNothingNow)
{
    struct Case {
        char const* name;
        GInputStream* (*make)();
        ReadNow expected;
    } const cases[] = {
        { "cannot be read without blocking", file_stream, ReadNow::Later },
        { "fails to read", failing_stream, ReadNow::Failed },
    };
    for (auto const& c : cases) {
        auto* stream = c.make();
        ASSERT_NE(stream, nullptr) << c.name;
        std::vector<uint8_t> body;
        EXPECT_EQ(read_ready(stream, body, 1024), c.expected) << c.name;
        // In both cases nothing is appended to the body.
        EXPECT_TRUE(body.empty()) << c.name;
        g_object_unref(stream);
    }
}

}
}
