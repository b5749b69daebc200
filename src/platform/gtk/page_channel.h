#pragma once

// A page's channel: a stream socket between the host and the page extension of one page, set up
// when the page asks for it with a user message of PAGE_CHANNEL_MESSAGE (the host answers with its
// end of a new socket pair). It carries frames, a 4-byte little-endian length and that many bytes.
// Each frame from the page is one message of the bridge; the host answers each frame with one
// frame: a kind byte (PAGE_FRAME_ANSWERS or PAGE_FRAME_REFUSAL) and then the text. Both ends are
// watched from the main loop, so a call and its answer wake no thread besides the two main ones.
//
// This file needs GLib only: the page extension builds it in as well.

#include <glib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gtk {

inline constexpr char const* PAGE_CHANNEL_MESSAGE = "lumivane-channel";
inline constexpr char PAGE_FRAME_ANSWERS = '1';
inline constexpr char PAGE_FRAME_REFUSAL = '0';
// Larger messages go as user messages, where the host checks them the same way.
inline constexpr size_t PAGE_FRAME_MAX = 16 * 1024 * 1024;
inline constexpr size_t PAGE_FRAME_HEADER = 4;

// The header of a frame of `size` bytes, and the length a header of PAGE_FRAME_HEADER bytes announces.
std::string frame_header(size_t size);
size_t frame_length(char const* header);

// Splits a stream of bytes into frames.
class FrameReader {
public:
    explicit FrameReader(size_t max_frame)
        : m_max(max_frame)
    {
    }
    // Takes bytes read from the stream. False once a frame announces more than the most allowed:
    // the stream is broken for good.
    bool feed(char const* data, size_t size);
    // The next whole frame, oldest first.
    std::optional<std::string> next();
    bool broken() const { return m_broken; }

private:
    std::string m_buffer;
    size_t m_start { 0 };
    size_t m_max;
    bool m_broken { false };
};

// One end of a channel, watched on the main context of the thread that makes it. It owns the
// socket. Frames that cannot be written at once wait in order, up to max_unsent bytes; past that,
// or when the peer breaks the framing, hangs up or fails, the channel closes and tells on_closed
// once. Either callback may destroy the channel.
class FrameChannel {
public:
    using OnFrame = std::function<void(std::string frame)>;
    using OnClosed = std::function<void()>;

    FrameChannel(int fd, size_t max_frame, size_t max_unsent, OnFrame on_frame, OnClosed on_closed);
    ~FrameChannel();
    FrameChannel(FrameChannel const&) = delete;
    FrameChannel& operator=(FrameChannel const&) = delete;

    // Sends one frame of head and body; false when the channel is closed.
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
