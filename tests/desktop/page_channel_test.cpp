/*
 * Tests the page channel's framing. FrameReader splits a byte stream into frames, joins continued
 * frames into one message, and refuses for good any frame or message past its limit. FrameChannel
 * carries messages both ways over a Unix socket pair, driven by the default GLib main context,
 * which run_until turns. The global operator new and delete are replaced to count heap bytes while
 * peak_heap_of runs some work, so one test can bound the memory that reading and walking a maximal
 * message takes.
 */
#include "platform/gtk/page_channel.h"

#include "framework/bridge_script.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Counts what the heap holds while a test asks, so a test can see how much a piece of work takes at
// its peak, whatever the machine.
namespace {

// Set only inside peak_heap_of: while it is false, note ignores every allocation, so gtest's own
// allocations outside the measured work are not counted.
std::atomic<bool> counting { false };
// Net bytes allocated since peak_heap_of reset it. It can go below zero when the work frees blocks
// that were allocated before counting began.
std::atomic<long long> held { 0 };
// The highest value held reached while counting.
std::atomic<long long> peak { 0 };

// Adds change to held, then raises peak to the new total if it is higher. A failed
// compare_exchange_weak reloads seen, so the loop retries only while another thread's peak is
// still below now.
void note(long long change)
{
    if (!counting)
        return;
    // held += change yields the total this call produced, not a later value written by another
    // thread.
    auto now = held += change;
    auto seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
}

// The most the heap held beyond what it held when the work began.
template <typename Work> long long peak_heap_of(Work work)
{
    // Reset before counting starts. For example, work that allocates 100 bytes and then frees an
    // older 40-byte block peaks at 100 and ends at 60.
    held = 0;
    peak = 0;
    counting = true;
    work();
    counting = false;
    // The peak is returned even when held ended lower.
    return peak;
}

}

// Allocates with malloc so that malloc_usable_size gives the real block size. Delete only knows
// that same usable size, so counting the requested size here would leave the sums unbalanced
// whenever the allocator rounds up.
void* operator new(std::size_t size)
{
    // A zero-byte request still gets a distinct block, because new must return a unique pointer.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    note((long long)malloc_usable_size(block));
    return block;
}

// Pairs with the new above: the block came from malloc and goes back with free, and its usable
// size is taken off before it is freed.
void operator delete(void* block) noexcept
{
    if (!block)
        return;
    note(-(long long)malloc_usable_size(block));
    std::free(block);
}

// The sized form ignores the size it is given and uses the block's usable size, so both forms
// subtract what new added.
void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace gtk {
namespace {

// One whole frame: the header frame_header builds for the payload's length, followed by the
// payload itself.
std::string framed(std::string const& payload)
{
    return frame_header(payload.size()) + payload;
}

// Bytes vary with their position (3, 10, 17, … wrapping past 255), so a byte that is dropped,
// repeated or moved between frames changes the result.
std::string pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char(i * 7 + 3);
    return text;
}

TEST(FrameReader, SplitsAStreamIntoItsFramesHoweverItArrives)
{
    // Covers an empty payload, a single byte, the bytes NUL, newline and 0xff, which must pass
    // unchanged, and a payload longer than 65536, so it spans several pieces.
    std::vector<std::string> const payloads = { "", "a", std::string("\0\n\xff", 3), pattern(70000), "last" };
    std::string stream;
    for (auto const& payload : payloads)
        stream += framed(payload);
    // Whole, a byte at a time, in pieces that cut through headers, and in large pieces.
    for (size_t piece : { stream.size(), size_t(1), size_t(3), size_t(5), size_t(65536) }) {
        // A 1 MiB limit lies well above the 70000-byte payload, so no frame here is refused.
        FrameReader reader(1024 * 1024);
        std::vector<std::string> got;
        // Frames are drained after each feed, as the channel would do, so a frame completed by one
        // piece is handed on before the next piece comes.
        for (size_t at = 0; at < stream.size(); at += piece) {
            ASSERT_TRUE(reader.feed(stream.data() + at, std::min(piece, stream.size() - at)));
            while (auto frame = reader.next())
                got.push_back(*frame);
        }
        EXPECT_EQ(got, payloads) << "in pieces of " << piece;
        // Once the stream ends on a frame boundary, nothing is left over.
        EXPECT_FALSE(reader.next());
    }
}

TEST(FrameReader, AFrameAnnouncingMoreThanTheMostBreaksTheStreamForGood)
{
    struct Case {
        std::string stream;
        size_t max;
        size_t whole; // frames handed on before the stream breaks
        bool broken;
    } const cases[] = {
        { framed(std::string(16, 'x')), 16, 1, false }, // exactly the most
        { framed(std::string(17, 'x')), 16, 0, true },
        // The length alone is enough to refuse: the body never has to come.
        { frame_header(0xffffffffu), 1024, 0, true },
        { framed("ok") + frame_header(4096) + "partial", 1024, 1, true },
    };
    // Each case is fed in one piece. whole counts the frames handed on before next stops.
    for (auto const& c : cases) {
        FrameReader reader(c.max);
        reader.feed(c.stream.data(), c.stream.size());
        size_t whole = 0;
        while (reader.next())
            ++whole;
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(reader.broken(), c.broken);
        // Once broken, the reader takes no more input, even well-formed input, and has nothing
        // more to hand on.
        if (c.broken) {
            auto more = framed("x");
            EXPECT_FALSE(reader.feed(more.data(), more.size()));
            EXPECT_FALSE(reader.next());
        }
    }
}

TEST(FrameReader, JoinsTheFramesOfAMessageThatGoesOnInTheNext)
{
    auto big = pattern(3000);
    // One message in three parts, between two of one frame, and an empty last part.
    std::string stream = framed("before") + frame_header(1000, true) + big.substr(0, 1000) + frame_header(1000, true)
        + big.substr(1000, 1000) + frame_header(1000) + big.substr(2000) + frame_header(3, true) + "end"
        + frame_header(0) + framed("after");
    for (size_t piece : { stream.size(), size_t(1), size_t(7), size_t(1001) }) {
        // Frames of at most 1024 bytes and messages of at most 4096, so the 3000-byte message in
        // three 1000-byte parts fits both limits.
        FrameReader reader(1024, 4096);
        std::vector<std::string> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            ASSERT_TRUE(reader.feed(stream.data() + at, std::min(piece, stream.size() - at)));
            while (auto message = reader.next())
                got.push_back(*message);
        }
        // The three parts come out as one message. "end", sent as a continued frame followed by an
        // empty final frame, comes out alone and unchanged.
        EXPECT_EQ(got, (std::vector<std::string> { "before", big, "end", "after" })) << "in pieces of " << piece;
    }
}

TEST(FrameReader, AMessageGrowingPastItsMostBreaksTheStreamBeforeItsPartCame)
{
    struct Case {
        char const* name;
        std::string stream;
        size_t whole;
        bool broken;
    } const cases[] = {
        { "exactly the most", frame_header(8, true) + "12345678" + frame_header(8) + "12345678", 1, false },
        { "one byte more", framed("ok") + frame_header(8, true) + "12345678" + frame_header(9), 1, true },
        { "a part larger than a frame", frame_header(17, true), 0, true },
    };
    for (auto const& c : cases) {
        // Limits of 16 for both frame and message. Case one: 8 + 8 = 16 fits exactly. Case two:
        // after "ok", 8 continued bytes plus a header announcing 9 would make 17, so the header
        // alone breaks the stream. Case three: a part of 17 already passes the frame limit.
        FrameReader reader(16, 16);
        reader.feed(c.stream.data(), c.stream.size());
        size_t whole = 0;
        while (reader.next())
            ++whole;
        EXPECT_EQ(whole, c.whole) << c.name;
        EXPECT_EQ(reader.broken(), c.broken) << c.name;
    }
}

// A message of the bridge of calls with nothing in them, as many as fit in size bytes.
std::string message_of_empty_calls(size_t size)
{
    std::string message = "32 " + std::string(32, 'k');
    for (unsigned id = 1;; ++id) {
        auto call = std::to_string(id) + " 10 page_ready{}";
        auto field = std::to_string(call.size()) + " " + call;
        if (message.size() + field.size() > size)
            break;
        message += field;
    }
    return message;
}

TEST(FrameReader, AMessageOfManyEmptyCallsTakesNoMoreThanItsOwnSizeToReadAndWalk)
{
    // The message is as large as one frame allows, so it is read from a single frame.
    auto message = message_of_empty_calls(PAGE_FRAME_MAX);
    auto stream = frame_header(message.size()) + message;
    size_t calls = 0;
    // The peak covers feeding, taking the message out and walking every call, all inside the
    // counted window.
    auto most = peak_heap_of([&] {
        FrameReader reader(PAGE_FRAME_MAX, PAGE_MESSAGE_MAX);
        // As the channel reads it: 64 KiB at a time.
        for (size_t at = 0; at < stream.size(); at += 64 * 1024)
            ASSERT_TRUE(reader.feed(stream.data() + at, std::min<size_t>(64 * 1024, stream.size() - at)));
        auto read = reader.next();
        ASSERT_TRUE(read);
        ASSERT_TRUE(fw::check_ipc_message(*read));
        fw::IpcFieldReader fields(*read);
        // Skips the first field, the 32-byte one that message_of_empty_calls puts at the head,
        // before reading the calls.
        fields.next();
        while (auto field = fields.next())
            calls += fw::read_ipc_call(*field) ? 1 : 0;
    });
    // At about 20 bytes per call, more than 500000 calls means a message of several megabytes, so
    // any cost per call that stayed held would show in most.
    EXPECT_GT(calls, 500000u);
    // The message itself, and a little for the reader.
    EXPECT_LE(most, (long long)message.size() + 64 * 1024);
}

// Two ends of a socket pair, each a FrameChannel on the default main context.
struct Pair {
    // The callbacks capture this, so a Pair must stay where it was built: copying or moving it
    // would leave the lambdas pointing at the old object.
    std::unique_ptr<FrameChannel> a;
    std::unique_ptr<FrameChannel> b;
    std::vector<std::string> to_a;
    std::vector<std::string> to_b;
    int closed_a { 0 };
    int closed_b { 0 };

    // max_unsent defaults to SIZE_MAX, so only tests that ask for that limit meet it.
    explicit Pair(size_t max_frame = 1024 * 1024, size_t max_unsent = SIZE_MAX)
    {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        a = std::make_unique<FrameChannel>(
            ends[0], max_frame, SIZE_MAX, max_unsent, [this](std::string f) { to_a.push_back(std::move(f)); },
            [this] { ++closed_a; });
        b = std::make_unique<FrameChannel>(
            ends[1], max_frame, SIZE_MAX, max_unsent, [this](std::string f) { to_b.push_back(std::move(f)); },
            [this] { ++closed_b; });
    }
};

// A socket pair whose one end goes to a channel under test, the other written raw by the test.
struct RawPeer {
    // ends[0] goes to the channel under test and ends[1] stays with the test; the destructor
    // closes only the test's end.
    int ends[2] { -1, -1 };

    RawPeer() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~RawPeer() { close(ends[1]); }
    int channel_end() const { return ends[0]; }
    void write_raw(std::string const& bytes) const
    {
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
};

// Runs the loop until done() holds, or gives up after many turns.
template <typename Done> bool run_until(Done done)
{
    // Each iteration may block until some source is ready. The 100000-turn cap ends a test whose
    // condition never holds instead of leaving it hanging.
    for (int turn = 0; turn < 100000 && !done(); ++turn)
        g_main_context_iteration(nullptr, TRUE);
    return done();
}

TEST(FrameChannel, CarriesFramesBothWaysInOrder)
{
    Pair pair;
    // A frame arrives as the first argument followed by the second: "1" and "first" arrive as
    // "1first", and an empty pair arrives as "".
    ASSERT_TRUE(pair.a->send("1", "first"));
    ASSERT_TRUE(pair.a->send({}, ""));
    ASSERT_TRUE(pair.b->send("0", "refused"));
    ASSERT_TRUE(pair.a->send("1", "third"));
    ASSERT_TRUE(run_until([&] { return pair.to_b.size() == 3 && pair.to_a.size() == 1; }));
    EXPECT_EQ(pair.to_b, (std::vector<std::string> { "1first", "", "1third" }));
    EXPECT_EQ(pair.to_a, (std::vector<std::string> { "0refused" }));
    EXPECT_EQ(pair.closed_a + pair.closed_b, 0);
}

TEST(FrameChannel, AFrameLargerThanTheSocketTakesWaitsAndArrivesWhole)
{
    // A 16 MiB frame limit, so the message of 8 MiB plus 6 bytes fits in a single frame.
    Pair pair(16 * 1024 * 1024);
    auto big = pattern(8 * 1024 * 1024 + 5);
    ASSERT_TRUE(pair.a->send("1", big));
    ASSERT_TRUE(pair.a->send("1", "after"));
    // The socket took only part of it: the rest waits for the reader.
    EXPECT_GT(pair.a->unsent(), 0u);
    ASSERT_TRUE(run_until([&] { return pair.to_b.size() == 2; }));
    EXPECT_EQ(pair.to_b[0], "1" + big);
    EXPECT_EQ(pair.to_b[1], "1after");
    EXPECT_EQ(pair.a->unsent(), 0u);
}

TEST(FrameChannel, AMessageLargerThanAFrameGoesInPartsAndArrivesWholeBetweenTheOthers)
{
    size_t const frame = 4096;
    Pair pair(frame);
    auto big = pattern(3 * frame + 17);
    ASSERT_TRUE(pair.a->send("1", "small"));
    ASSERT_TRUE(pair.a->send("1", big));
    ASSERT_TRUE(pair.a->send("0", "refused"));
    // The bytes that follow "refused" in the same stream; the test expects them whole and
    // unchanged.
    ASSERT_TRUE(pair.a->send({}, pattern(frame))); // exactly a frame, head and all
    ASSERT_TRUE(run_until([&] { return pair.to_b.size() == 4; }));
    EXPECT_EQ(pair.to_b[0], "1small");
    // 12305 bytes plus the "1", sent in parts, arrive as one message between "small" and
    // "refused".
    EXPECT_EQ(pair.to_b[1], "1" + big);
    EXPECT_EQ(pair.to_b[2], "0refused");
    EXPECT_EQ(pair.to_b[3], pattern(frame));
    EXPECT_EQ(pair.closed_a + pair.closed_b, 0);
}

TEST(FrameChannel, NoFrameItSendsIsLargerThanItsFrames)
{
    RawPeer peer;
    FrameChannel channel(
        peer.channel_end(), 1000, SIZE_MAX, SIZE_MAX, [](std::string) {}, [] {});
    auto big = pattern(2500);
    ASSERT_TRUE(channel.send("1", big));
    std::string wire;
    char buffer[4096];
    // 2501 bytes of message plus one header for each of the three frames expected.
    while (wire.size() < 2501 + 3 * PAGE_FRAME_HEADER) {
        auto got = read(peer.ends[1], buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        wire.append(buffer, size_t(got));
    }
    std::vector<std::pair<size_t, bool>> frames;
    std::string joined;
    for (size_t at = 0; at < wire.size();) {
        auto length = frame_length(wire.data() + at);
        frames.emplace_back(length, frame_continues(wire.data() + at));
        joined += wire.substr(at + PAGE_FRAME_HEADER, length);
        at += PAGE_FRAME_HEADER + length;
    }
    // 2501 bytes split into frames of at most 1000 bytes: 1000, 1000 and 501, the first two marked
    // as continued.
    EXPECT_EQ(frames, (std::vector<std::pair<size_t, bool>> { { 1000, true }, { 1000, true }, { 501, false } }));
    EXPECT_EQ(joined, "1" + big);
}

TEST(FrameChannel, ClosesOnceWhenThePeerHangsUpAfterHandingOnWhatCameBefore)
{
    Pair pair;
    ASSERT_TRUE(pair.a->send({}, "before"));
    // Destroying a closes its end, so b reads "before" and then sees the hang-up.
    pair.a.reset();
    ASSERT_TRUE(run_until([&] { return pair.closed_b > 0; }));
    EXPECT_EQ(pair.to_b, (std::vector<std::string> { "before" }));
    EXPECT_EQ(pair.closed_b, 1);
    EXPECT_FALSE(pair.b->is_open());
    EXPECT_FALSE(pair.b->send({}, "too late"));
    // No more calls come once closed.
    for (int turn = 0; turn < 10; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(pair.closed_b, 1);
}

TEST(FrameChannel, APeerThatBreaksTheFramingIsCutOff)
{
    RawPeer peer;
    std::vector<std::string> got;
    int closed = 0;
    FrameChannel channel(
        peer.channel_end(), 1024, SIZE_MAX, SIZE_MAX, [&](std::string f) { got.push_back(f); }, [&] { ++closed; });
    // A header announcing 1025 bytes passes the 1024-byte limit. "fine", which came before it, is
    // still handed on.
    auto stream = framed("fine") + frame_header(1025) + std::string(1025, 'x');
    peer.write_raw(stream);
    ASSERT_TRUE(run_until([&] { return closed > 0; }));
    EXPECT_EQ(got, (std::vector<std::string> { "fine" }));
    EXPECT_FALSE(channel.is_open());
}

TEST(FrameChannel, APeerThatNeverReadsIsCutOffPastTheUnsentLimit)
{
    RawPeer peer;
    int closed = 0;
    FrameChannel channel(
        peer.channel_end(), 1024, SIZE_MAX, 1024 * 1024, [](std::string) {}, [&] { ++closed; });
    auto chunk = pattern(256 * 1024);
    int sent = 0;
    // Sends 256 KiB chunks until send refuses. The socket buffer takes some of them, the queue
    // then grows past 1 MiB, and the channel closes itself, calling closed once.
    while (channel.send({}, chunk) && sent < 1000)
        ++sent;
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(channel.is_open());
    // The socket and then the limit took a few, not all of them.
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1000);
}

TEST(FrameChannel, ACallbackMayDestroyItsChannelWithFramesStillToHandOn)
{
    RawPeer peer;
    std::unique_ptr<FrameChannel> channel;
    int got = 0;
    channel = std::make_unique<FrameChannel>(
        peer.channel_end(), 1024, SIZE_MAX, SIZE_MAX,
        [&](std::string) {
            ++got;
            // Destroys the channel inside its own frame callback while "two" and "three" are still
            // waiting to be handed on.
            channel.reset();
        },
        [] {});
    auto stream = framed("one") + framed("two") + framed("three");
    peer.write_raw(stream);
    ASSERT_TRUE(run_until([&] { return !channel; }));
    // Extra turns of the loop show that nothing more is handed on after the destruction.
    for (int turn = 0; turn < 10; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(got, 1);
}

TEST(FrameChannel, AClosedCallbackMayDestroyItsChannel)
{
    RawPeer peer;
    std::unique_ptr<FrameChannel> channel;
    channel = std::make_unique<FrameChannel>(
        peer.channel_end(), 16, SIZE_MAX, SIZE_MAX, [](std::string) {}, [&] { channel.reset(); });
    // A header announcing 17 bytes passes the frame limit of 16, so the framing breaks and the
    // closed callback destroys the channel from inside itself.
    auto header = frame_header(17);
    peer.write_raw(header);
    ASSERT_TRUE(run_until([&] { return !channel; }));
}

}
}
