#pragma once

// A page's channel: a stream socket between the host and the page extension of one page, set up
// when the page asks for it with a user message of PAGE_CHANNEL_MESSAGE (the host answers with its
// end of a new socket pair). It carries messages in frames: a 4-byte little-endian header, whose
// low 31 bits give the length of the part that follows and whose top bit says that more parts of
// the same message follow, and then that many bytes. A message longer than a frame goes as several
// frames, one after the other. Each message from the page is one message of the bridge; the host
// answers each with one message: a kind byte (PAGE_FRAME_ANSWERS or PAGE_FRAME_REFUSAL) and then
// the text. Both ends are watched from the main loop, so a call and its answer wake no thread
// besides the two main ones.
//
// This file needs GLib only: the page extension builds it in as well.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gtk {

inline constexpr char const* PAGE_CHANNEL_MESSAGE = "lumivane-channel";
inline constexpr char PAGE_FRAME_ANSWERS = '1';
inline constexpr char PAGE_FRAME_REFUSAL = '0';
// The most one frame carries.
inline constexpr size_t PAGE_FRAME_MAX = 16 * 1024 * 1024;
// The most a page sends in one message, over the channel or as a user message alike: four times
// the largest call the host takes, so that a turn of the page's loop may carry a few of those.
inline constexpr size_t PAGE_MESSAGE_MAX = 256 * 1024 * 1024;
inline constexpr size_t PAGE_FRAME_HEADER = 4;

// The header of a frame of `size` bytes (at most 2^31 - 1), followed by more parts of its message
// or not; the length such a header announces, and whether more parts follow.
std::string frame_header(size_t size, bool more = false);
size_t frame_length(char const* header);
bool frame_continues(char const* header);

// Joins the frames of a stream of bytes into messages. Each message is built in place as its
// bytes come: one of a single frame takes no more memory than its size, one of several at most
// about twice its size while it grows.
class FrameReader {
public:
    explicit FrameReader(size_t max_frame, size_t max_message = SIZE_MAX)
        : m_max_frame(max_frame)
        , m_max_message(max_message)
    {
    }
    // Takes bytes read from the stream. False once a frame announces more than the most allowed, or
    // a message grows past its most: the stream is broken for good.
    bool feed(char const* data, size_t size);
    // The next whole message, oldest first.
    std::optional<std::string> next();
    bool broken() const { return m_broken; }

private:
    void start_frame();

    size_t m_max_frame;
    size_t m_max_message;
    char m_header[PAGE_FRAME_HEADER] {};
    size_t m_header_read { 0 };
    size_t m_frame_left { 0 }; // bytes of the current frame still to come
    bool m_in_frame { false };
    bool m_more { false }; // the current frame's message goes on in the next frame
    std::string m_message; // the message being read
    std::deque<std::string> m_whole;
    bool m_broken { false };
};

// One end of a channel, watched on the main context of the thread that makes it. It owns the
// socket. It sends and takes frames of at most max_frame bytes, and takes messages of at most
// max_message. Frames that cannot be written at once wait in order, up to max_unsent bytes; past
// that, or when the peer breaks the framing, hangs up or fails, the channel closes and tells
// on_closed once. Either callback may destroy the channel.
class FrameChannel {
public:
    using OnFrame = std::function<void(std::string message)>;
    using OnClosed = std::function<void()>;

    FrameChannel(int fd, size_t max_frame, size_t max_message, size_t max_unsent, OnFrame on_frame, OnClosed on_closed);
    ~FrameChannel();
    FrameChannel(FrameChannel const&) = delete;
    FrameChannel& operator=(FrameChannel const&) = delete;

    // Sends one message of head and body, in as many frames as it takes; false when the channel is
    // closed.
    bool send(std::string_view head, std::string_view body);
    bool is_open() const { return m_fd >= 0; }
    size_t unsent() const { return m_out.size() - m_out_start; }

private:
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
    static gboolean on_writable(gint fd, GIOCondition condition, gpointer data);
    void read_all();
    bool write_out();
    void close_now();
    void fail();

    int m_fd;
    size_t m_max_frame;
    FrameReader m_reader;
    size_t m_max_unsent;
    OnFrame m_on_frame;
    OnClosed m_on_closed;
    std::string m_out;
    size_t m_out_start { 0 };
    guint m_read_source { 0 };
    guint m_write_source { 0 };
    // Cleared when the channel is destroyed, so that a callback that destroyed it ends the loop.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
