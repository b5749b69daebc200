#include "platform/gtk/page_channel.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace gtk {

namespace {

// A turn of the loop reads at most this much, so that a flood from the page leaves room for the rest.
constexpr size_t READ_PER_TURN = 4 * 1024 * 1024;
constexpr size_t READ_CHUNK = 64 * 1024;
// The top bit of a frame's header: the message goes on in the next frame.
constexpr uint32_t MORE_FOLLOWS = 0x80000000u;

uint32_t header_value(char const* header)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(header);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}

std::string frame_header(size_t size, bool more)
{
    auto length = static_cast<uint32_t>(size) | (more ? MORE_FOLLOWS : 0);
    return std::string { char(length & 0xff), char((length >> 8) & 0xff), char((length >> 16) & 0xff),
        char((length >> 24) & 0xff) };
}

size_t frame_length(char const* header)
{
    return header_value(header) & ~MORE_FOLLOWS;
}

bool frame_continues(char const* header)
{
    return (header_value(header) & MORE_FOLLOWS) != 0;
}

void FrameReader::start_frame()
{
    size_t length = frame_length(m_header);
    m_more = frame_continues(m_header);
    m_header_read = 0;
    // The announced length is checked as soon as the header is whole, before its body is taken in.
    if (length > m_max_frame || length > m_max_message - m_message.size()) {
        m_broken = true;
        return;
    }
    // Room for this part alone: a message of one frame never takes more than its size.
    m_message.reserve(m_message.size() + length);
    m_frame_left = length;
    m_in_frame = true;
}

bool FrameReader::feed(char const* data, size_t size)
{
    while (!m_broken) {
        if (m_in_frame) {
            size_t take = std::min(m_frame_left, size);
            m_message.append(data, take);
            data += take;
            size -= take;
            m_frame_left -= take;
            if (m_frame_left > 0)
                break;
            m_in_frame = false;
            if (!m_more)
                m_whole.push_back(std::exchange(m_message, std::string()));
            continue;
        }
        if (size == 0)
            break;
        size_t take = std::min(PAGE_FRAME_HEADER - m_header_read, size);
        std::copy_n(data, take, m_header + m_header_read);
        m_header_read += take;
        data += take;
        size -= take;
        if (m_header_read == PAGE_FRAME_HEADER)
            start_frame();
    }
    return !m_broken;
}

std::optional<std::string> FrameReader::next()
{
    // What was whole before the stream broke is still handed on.
    if (m_whole.empty())
        return std::nullopt;
    auto message = std::move(m_whole.front());
    m_whole.pop_front();
    return message;
}

FrameChannel::FrameChannel(
    int fd, size_t max_frame, size_t max_message, size_t max_unsent, OnFrame on_frame, OnClosed on_closed)
    : m_fd(fd)
    , m_max_frame(std::max<size_t>(1, std::min<size_t>(max_frame, ~MORE_FOLLOWS)))
    , m_reader(max_frame, max_message)
    , m_max_unsent(max_unsent)
    , m_on_frame(std::move(on_frame))
    , m_on_closed(std::move(on_closed))
{
    g_unix_set_fd_nonblocking(m_fd, TRUE, nullptr);
    m_read_source = g_unix_fd_add(m_fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, this);
}

FrameChannel::~FrameChannel()
{
    *m_alive = false;
    close_now();
}

void FrameChannel::close_now()
{
    if (m_read_source)
        g_source_remove(std::exchange(m_read_source, 0));
    if (m_write_source)
        g_source_remove(std::exchange(m_write_source, 0));
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_out.clear();
    m_out_start = 0;
}

void FrameChannel::fail()
{
    if (m_fd < 0)
        return;
    close_now();
    if (m_on_closed)
        m_on_closed();
}

bool FrameChannel::send(std::string_view head, std::string_view body)
{
    if (m_fd < 0)
        return false;
    if (m_out_start == m_out.size()) {
        m_out.clear();
        m_out_start = 0;
    }
    // Head and body as one run of bytes, cut into frames.
    size_t total = head.size() + body.size();
    m_out.reserve(m_out.size() + total + (total / m_max_frame + 1) * PAGE_FRAME_HEADER);
    size_t at = 0;
    do {
        size_t part = std::min(m_max_frame, total - at);
        m_out += frame_header(part, at + part < total);
        for (size_t end = at + part; at < end;) {
            auto const& from = at < head.size() ? head : body;
            size_t offset = at < head.size() ? at : at - head.size();
            size_t take = std::min(end - at, from.size() - offset);
            m_out.append(from.data() + offset, take);
            at += take;
        }
    } while (at < total);
    if (!m_write_source)
        return write_out();
    // The watch writes it once the peer takes more.
    if (unsent() > m_max_unsent) {
        // The peer takes nothing in: it is stuck or will not read.
        fail();
        return false;
    }
    return true;
}

bool FrameChannel::write_out()
{
    while (m_out_start < m_out.size()) {
        // Not a signal when the peer is gone: the error says so.
        auto written = ::send(m_fd, m_out.data() + m_out_start, m_out.size() - m_out_start, MSG_NOSIGNAL);
        if (written > 0) {
            m_out_start += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (unsent() > m_max_unsent) {
                // The peer takes nothing in: it is stuck or will not read.
                fail();
                return false;
            }
            if (!m_write_source)
                m_write_source = g_unix_fd_add(m_fd, G_IO_OUT, on_writable, this);
            return true;
        }
        fail();
        return false;
    }
    // A large message sent is not kept room for until the channel ends.
    if (m_out.capacity() > READ_PER_TURN)
        std::string().swap(m_out);
    m_out.clear();
    m_out_start = 0;
    if (m_write_source)
        g_source_remove(std::exchange(m_write_source, 0));
    return true;
}

gboolean FrameChannel::on_writable(gint, GIOCondition, gpointer data)
{
    auto* channel = static_cast<FrameChannel*>(data);
    auto alive = channel->m_alive;
    channel->write_out();
    // write_out removed the watch when all was written or the channel closed.
    return *alive && channel->m_write_source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean FrameChannel::on_readable(gint, GIOCondition, gpointer data)
{
    auto* channel = static_cast<FrameChannel*>(data);
    auto alive = channel->m_alive;
    channel->read_all();
    return *alive && channel->m_read_source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FrameChannel::read_all()
{
    auto alive = m_alive;
    char chunk[READ_CHUNK];
    size_t taken = 0;
    bool ended = false;
    while (taken < READ_PER_TURN) {
        auto got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            taken += size_t(got);
            if (!m_reader.feed(chunk, size_t(got)))
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        ended = true; // hung up or failed; the frames already whole are still handed on
        break;
    }
    // The watch source is removed by close_now: the caller sees m_read_source cleared.
    while (auto frame = m_reader.next()) {
        m_on_frame(std::move(*frame));
        if (!*alive || m_fd < 0)
            return;
    }
    if (ended || m_reader.broken())
        fail();
}

}
