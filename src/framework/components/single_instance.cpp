/*
 * Lets only one process per app identifier run and passes later launches' arguments to it. setup
 * opens a lock file in a private per-user folder and takes an exclusive flock. A launch that
 * cannot take the lock connects to the Unix socket beside it, sends a four-byte id, the
 * hand_over_text and a NUL, and exits once a byte comes back. The process that holds the lock
 * binds that socket and starts a Listener thread. That thread serves each peer on its own thread:
 * it reads and decodes the message, posts a task to the main thread, and sends the answer byte
 * once the task has run.
 */
#include "framework/components/single_instance.h"

#include "framework/app.h"
#include "framework/components/deep_link.h"
#include "framework/platform.h"
#include "framework/process_args.h"
#include "framework/utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fw {

namespace {

// How long a peer may take to send its whole message before it is dropped.
constexpr std::chrono::milliseconds RECEIVE_LIMIT { 5000 };
// Peers served at once; more are turned away until one is done.
constexpr int MAX_PEERS = 16;
// Both files live in the folder from folder(). The lock is held by flock for as long as this
// process is the running instance.
constexpr char const* LOCK_FILE = "instance.lock";
constexpr char const* SOCKET_FILE = "instance.sock";

// Private to the user: a directory we own that nobody else may enter.
bool make_private_folder(std::filesystem::path const& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST is accepted because the folder may remain from an earlier run; lstat then checks what
    // is actually there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    // lstat does not follow links, so a symbolic link in place of the folder fails S_ISDIR, and a
    // folder owned by another user is refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // Any group or other permission bit is stripped back to 0700 rather than refusing the folder.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

bool fill_address(std::filesystem::path const& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    auto const& text = path.native();
    // sun_path must also hold the terminating NUL left by the memset, so a path as long as
    // sun_path is refused.
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size());
    return true;
}

bool peer_is_same_user(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    // SO_PEERCRED gives the other end's credentials. Both sides use it to refuse connections from
    // other users.
    return credentials.uid == ::geteuid();
}

bool send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

enum class HandOverResult {
    Handled,
    Unreachable,
};

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll; 0 once it has passed.
int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, so poll only checks and returns. The one-hour cap keeps the count
    // within int.
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// Waits until fd is ready for events; false at the deadline or on a fault.
bool wait_ready(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        pollfd p { fd, events, 0 };
        int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (p.revents & events);
    }
}

// The second launch's side: send the message and wait for the answer, all before the deadline.
HandOverResult hand_over(
    std::filesystem::path const& socket_path, std::string const& text, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    sockaddr_un address;
    if (!fill_address(socket_path, address))
        return HandOverResult::Unreachable;
    // Non-blocking: an instance whose queue of connections is full does not hold the launch.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return HandOverResult::Unreachable;
    auto result = HandOverResult::Unreachable;
    // connect fails at once when nothing listens or the backlog is full, leaving the result
    // Unreachable.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && peer_is_same_user(fd)) {
        std::string message(4, '\0');
        // HAND_OVER_ID goes out lowest byte first, the order in which decode_hand_over reassembles
        // it.
        for (int k = 0; k < 4; ++k)
            message[size_t(k)] = char((HAND_OVER_ID >> (8 * k)) & 0xFF);
        message += text;
        message += '\0';
        std::string_view rest = message;
        while (!rest.empty()) {
            ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n > 0) {
                rest.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A full send buffer waits for room until the deadline. Any other failure stops
            // sending, and the launch counts the instance as unreachable.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT, deadline))
                continue;
            break;
        }
        if (rest.empty()) {
            ::shutdown(fd, SHUT_WR);
            // Any single byte back means the message was handled. A close without a byte, an error
            // or the deadline leaves Unreachable, and setup then tries to claim the lock again.
            while (wait_ready(fd, POLLIN, deadline)) {
                char answer = 0;
                ssize_t n = ::recv(fd, &answer, 1, 0);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n == 1)
                    result = HandOverResult::Handled;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}
}

std::string hand_over_text(std::string const& cwd, std::vector<std::string> const& args)
{
    std::string text = cwd;
    for (auto const& arg : args)
        text += "|" + arg;
    return text;
}

HandOver split_hand_over(std::string_view bytes)
{
    std::string text = utf8_lossy(bytes);
    HandOver result;
    size_t start = 0;
    bool first = true;
    // Splits at every '|': the first piece is the working directory and the rest are arguments.
    // Example: "/w|x|" gives cwd "/w" and args ["x", ""]. Text without a bar gives only a cwd.
    while (true) {
        size_t bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first)
            result.cwd = std::move(piece);
        else
            result.args.push_back(std::move(piece));
        first = false;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return result;
}

Received decode_hand_over(std::string_view bytes, bool complete, std::string& text)
{
    // Fewer than four bytes cannot hold the id, so the message is Refused and serve sends no
    // answer.
    if (bytes.size() < 4)
        return Received::Refused;
    uint32_t id = 0;
    for (int k = 0; k < 4; ++k)
        id |= uint32_t(static_cast<unsigned char>(bytes[size_t(k)])) << (8 * k);
    // A wrong id, or text longer than MAX_HAND_OVER below, is Ignored: serve skips the main thread
    // but still sends the answer byte.
    if (id != HAND_OVER_ID)
        return Received::Ignored;
    auto body = bytes.substr(4);
    auto nul = body.find('\0');
    if (std::min(nul, body.size()) > MAX_HAND_OVER)
        return Received::Ignored;
    // Without a NUL, the text is taken whole only if the peer closed its side; otherwise it is
    // Refused.
    if (nul == std::string_view::npos) {
        if (!complete)
            return Received::Refused;
        text = std::string(body);
        return Received::Message;
    }
    text = std::string(body.substr(0, nul));
    return Received::Message;
}

// The running instance's side: a thread that takes connections and hands each message to the
// main thread, answering once it was handled.
struct SingleInstance::Listener : std::enable_shared_from_this<Listener> {
    App* app { nullptr };
    Callback callback { nullptr };
    int socket_fd { -1 };
    // stop writes a byte to wake[1]. run and read_message poll wake[0] and end as soon as it is
    // readable.
    int wake[2] { -1, -1 };
    std::thread thread;

    // lock guards stopping, done_count and peers. handled is notified when a posted task finishes,
    // a peer thread ends or stop begins.
    std::mutex lock;
    std::condition_variable handled;
    bool stopping { false };
    uint64_t done_count { 0 };
    int peers { 0 }; // connections being served

    // The Listener is shared with peer threads and posted tasks, so its descriptors close only
    // when the last holder lets go.
    ~Listener()
    {
        if (socket_fd >= 0)
            ::close(socket_fd);
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    bool is_stopping()
    {
        std::lock_guard guard(lock);
        return stopping;
    }

    // Reads one message within the receive limit; what the peer sent and whether it closed its
    // side. A peer that trickles its bytes is dropped all the same.
    std::optional<std::pair<std::string, bool>> read_message(int fd)
    {
        // The deadline is fixed once before the loop, not renewed for each read.
        auto deadline = Clock::now() + RECEIVE_LIMIT;
        std::string bytes;
        char buffer[4096];
        while (true) {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            int ready = ::poll(fds, 2, remaining_ms(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            // A timeout, a poll error or a wake byte drops the peer with no answer.
            if (ready <= 0 || (fds[1].revents & POLLIN))
                return std::nullopt;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                return std::make_pair(std::move(bytes), true);
            bytes.append(buffer, size_t(n));
            if (bytes.size() >= 4 && bytes.find('\0', 4) != std::string::npos)
                return std::make_pair(std::move(bytes), false);
            // A wrong four-byte prefix returns at once, and decode_hand_over then ignores the
            // message.
            if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\x06\x06\0\0", 4)) != 0)
                return std::make_pair(std::move(bytes), false);
            if (bytes.size() > 4 + MAX_HAND_OVER)
                return std::make_pair(std::move(bytes), false);
        }
    }

    void serve(int fd)
    {
        if (!peer_is_same_user(fd))
            return;
        auto received = read_message(fd);
        if (!received)
            return;
        std::string text;
        auto kind = decode_hand_over(received->first, received->second, text);
        if (kind == Received::Refused)
            return;
        if (kind == Received::Message) {
            // Handled on the main thread; this thread waits for it unless the program is ending.
            uint64_t ticket;
            {
                std::lock_guard guard(lock);
                // The wait below ends once done_count reaches this ticket or stopping is set.
                ticket = done_count + 1;
            }
            App* target = app;
            Callback cb = callback;
            // The task holds its own reference, so the Listener outlives stop's reset while the
            // task still waits in the main thread's queue.
            auto self = shared_from_this();
            target->post([self, target, cb, text = std::move(text)] {
                {
                    std::lock_guard guard(self->lock);
                    // A task that runs after stop has begun does nothing. The waiting peer thread
                    // is released by stopping instead.
                    if (self->stopping)
                        return;
                }
                auto hand_over = split_hand_over(text);
                // The DeepLink component, when present, sees the arguments before the callback
                // receives them along with the working directory.
                if (auto* deep_link = target->component<DeepLink>())
                    deep_link->handle_args(*target, hand_over.args);
                if (cb)
                    cb(*target, hand_over.args, hand_over.cwd);
                {
                    std::lock_guard guard(self->lock);
                    ++self->done_count;
                }
                self->handled.notify_all();
            });
            std::unique_lock guard(lock);
            handled.wait(guard, [&] { return stopping || done_count >= ticket; });
            // If the program stopped before the message was handled, no answer is sent. The second
            // launch then reads no byte and does not count itself handed over.
            if (done_count < ticket)
                return;
        }
        char answer = 1;
        (void)send_all(fd, std::string_view(&answer, 1));
    }

    void run()
    {
        while (!is_stopping()) {
            pollfd fds[2] = { { socket_fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (fds[1].revents & POLLIN))
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            int fd = ::accept4(socket_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Each peer on a thread of its own: a slow or silent one holds up no other.
            {
                std::lock_guard guard(lock);
                // Beyond MAX_PEERS the connection is closed at once. That launch reads no answer
                // and treats the instance as unreachable.
                if (peers >= MAX_PEERS) {
                    ::close(fd);
                    continue;
                }
                ++peers;
            }
            std::thread([self = shared_from_this(), fd] {
                self->serve(fd);
                ::close(fd);
                {
                    std::lock_guard guard(self->lock);
                    --self->peers;
                }
                self->handled.notify_all();
            }).detach();
        }
    }

    // Once stopping: waits until no peer is served any more, so that none reaches the app.
    void wait_for_peers()
    {
        std::unique_lock guard(lock);
        handled.wait(guard, [&] { return peers == 0; });
    }
};

SingleInstance::SingleInstance(Callback callback, Launch launch)
    : m_callback(callback)
    , m_launch(std::move(launch))
{
    // Defaults: the process's own arguments and working directory, HAND_OVER_LIMIT when the given
    // limit is zero or negative, and an exit that flushes stdio first.
    if (!m_launch.args)
        m_launch.args = process_arguments;
    if (!m_launch.cwd)
        m_launch.cwd = current_directory_text;
    if (m_launch.hand_over_limit.count() <= 0)
        m_launch.hand_over_limit = HAND_OVER_LIMIT;
    if (!m_launch.exit)
        m_launch.exit = [](int code) {
            std::fflush(nullptr);
            std::exit(code);
        };
}

SingleInstance::~SingleInstance()
{
    stop();
}

std::optional<std::filesystem::path> SingleInstance::folder(App& app)
{
    auto const& identifier = app.config().identifier;
    // The identifier must be a single path component, so one that is empty, holds '/', or is "."
    // or ".." gets no folder.
    if (identifier.empty() || identifier.find('/') != std::string::npos || identifier == "." || identifier == "..")
        return std::nullopt;
    if (auto runtime = platform_of(app).user_dir(UserDir::Runtime))
        return *runtime / identifier;
    if (auto cache = platform_of(app).user_dir(UserDir::Cache))
        return *cache / identifier / "instance";
    return std::nullopt;
}

bool SingleInstance::serving() const
{
    return m_listener != nullptr;
}

Result<void> SingleInstance::setup(App& app)
{
    auto dir = folder(app);
    // Without a private folder there is no safe meeting point: the launch runs on its own.
    if (!dir || !make_private_folder(*dir))
        return {};
    // O_NOFOLLOW makes open fail on a symbolic link at the lock path. As with the folder, each
    // failure below still returns success, with serving() false.
    m_lock_fd = ::open((*dir / LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock_fd < 0)
        return {};
    auto socket_path = *dir / SOCKET_FILE;

    // LOCK_NB makes flock fail at once when another process holds the lock, instead of waiting for
    // it.
    auto claim = [&] { return ::flock(m_lock_fd, LOCK_EX | LOCK_NB) == 0; };
    if (!claim()) {
        auto text = hand_over_text(m_launch.cwd(), m_launch.args());
        if (hand_over(socket_path, text, m_launch.hand_over_limit) == HandOverResult::Handled) {
            ::close(m_lock_fd);
            m_lock_fd = -1;
            // The default exit hook ends the process. The error is returned only when a supplied
            // hook returns.
            m_launch.exit(0);
            return error("handed over to the running instance");
        }
        // The running instance could not be reached or did not answer in time; it may just have
        // ended.
        if (!claim()) {
            ::close(m_lock_fd);
            m_lock_fd = -1;
            return {};
        }
    }

    // This is the running instance. A socket left by an instance that died is ours to replace.
    sockaddr_un address;
    // This is reached only while holding the lock, so the socket unlinked next belongs to no live
    // instance.
    if (!fill_address(socket_path, address))
        return {};
    ::unlink(socket_path.c_str());
    auto listener = std::make_shared<Listener>();
    listener->app = &app;
    listener->callback = m_callback;
    listener->socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->socket_fd < 0 || ::pipe2(listener->wake, O_CLOEXEC) != 0)
        return {};
    if (::bind(listener->socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {};
    if (::listen(listener->socket_fd, 8) != 0) {
        ::unlink(socket_path.c_str());
        return {};
    }
    m_socket_path = socket_path;
    // A raw pointer is enough here because stop joins this thread before releasing m_listener.
    listener->thread = std::thread([raw = listener.get()] { raw->run(); });
    m_listener = std::move(listener);
    return {};
}

// Order matters. First, stopping is set and announced, which frees peer threads waiting on tasks.
// The wake byte then ends run and any read_message, the accept thread is joined, and peer threads
// are awaited. Only after that are the socket removed and the lock released for the next launch. A
// second call finds everything cleared.
void SingleInstance::stop()
{
    if (m_listener) {
        {
            std::lock_guard guard(m_listener->lock);
            m_listener->stopping = true;
        }
        m_listener->handled.notify_all();
        char byte = 1;
        (void)!::write(m_listener->wake[1], &byte, 1);
        if (m_listener->thread.joinable())
            m_listener->thread.join();
        m_listener->wait_for_peers();
        m_listener.reset();
    }
    if (!m_socket_path.empty()) {
        ::unlink(m_socket_path.c_str());
        m_socket_path.clear();
    }
    if (m_lock_fd >= 0) {
        ::close(m_lock_fd);
        m_lock_fd = -1;
    }
}

void SingleInstance::on_exit(App&)
{
    stop();
}

}
