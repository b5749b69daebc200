#include "platform/gtk/page_channel.h"

#include <glib-unix.h>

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

}

std::string frame_header(size_t size)
{
    auto length = static_cast<uint32_t>(size);
    return std::string { char(length & 0xff), char((length >> 8) & 0xff), char((length >> 16) & 0xff),
        char((length >> 24) & 0xff) };
}

size_t frame_length(char const* header)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(header);
    return size_t(bytes[0]) | size_t(bytes[1]) << 8 | size_t(bytes[2]) << 16 | size_t(bytes[3]) << 24;
}

bool FrameReader::feed(char const* data, size_t size)
{
    if (m_broken)
        return false;
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.append(data, size);
    // The announced length is checked as soon as the header is whole, before its body is taken in.
    if (m_buffer.size() - m_start >= PAGE_FRAME_HEADER && frame_length(m_buffer.data() + m_start) > m_max)
        m_broken = true;
    return !m_broken;
}

std::optional<std::string> FrameReader::next()
{
    if (m_broken || m_buffer.size() - m_start < PAGE_FRAME_HEADER)
        return std::nullopt;
    size_t length = frame_length(m_buffer.data() + m_start);
    if (length > m_max) {
        m_broken = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_start - PAGE_FRAME_HEADER < length)
        return std::nullopt;
    std::string frame = m_buffer.substr(m_start + PAGE_FRAME_HEADER, length);
    m_start += PAGE_FRAME_HEADER + length;
    // Keep the buffer from growing with what was already taken.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > READ_CHUNK && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return frame;
}

FrameChannel::FrameChannel(int fd, size_t max_frame, size_t max_unsent, OnFrame on_frame, OnClosed on_closed)
    : m_fd(fd)
    , m_reader(max_frame)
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
    m_out += frame_header(head.size() + body.size());
    m_out += head;
    m_out += body;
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
