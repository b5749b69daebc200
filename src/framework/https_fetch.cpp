#include "framework/https_fetch.h"

#include "framework/https_fetch_frames.h"
#include "framework/system.h"
#include "framework/unique_fd.h"
#include "framework/utf8.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fw {

// Each download runs in a process of its own: the program started again with one argument (see
// https_fetch_child.cpp). libcurl's TLS libraries can never be unloaded, and held in this process
// they would cost about 2 MiB for the rest of a run that checks for updates once.

namespace {

using Clock = std::chrono::steady_clock;

// The download's process says something at least once a second; this long a silence means it hangs.
constexpr auto SILENCE_LIMIT = std::chrono::seconds(10);
// How often a wait looks at the stop flag.
constexpr auto STOP_CHECK = std::chrono::milliseconds(100);
// How long a process that has answered, or gone quiet, has to end by itself.
constexpr auto EXIT_GRACE = std::chrono::seconds(2);

std::string const STOPPED = "the transfer was stopped because the program is ending";

// The download's process, ended and reaped whatever way the download ends: no zombie is left.
class Child {
public:
    Child() = default;
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;
    ~Child()
    {
        if (m_pid > 0) {
            kill();
            (void)wait_for_exit();
        }
    }

    void start(pid_t pid) { m_pid = pid; }

    void kill()
    {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, SIGKILL);
    }

    // How the process ended, once it has: given EXIT_GRACE to end by itself, then killed.
    int wait_for_exit()
    {
        if (m_pid <= 0 || m_reaped)
            return m_status;
        auto deadline = Clock::now() + EXIT_GRACE;
        while (true) {
            int status = 0;
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno != EINTR)) {
                m_reaped = true;
                m_status = done == m_pid ? status : 0;
                return m_status;
            }
            if (Clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                while ((done = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) { }
                m_reaped = true;
                m_status = done == m_pid ? status : 0;
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t m_pid { -1 };
    bool m_reaped { false };
    int m_status { 0 };
};

std::string describe_end(int status)
{
    if (WIFSIGNALED(status))
        return "the download's process ended unexpectedly (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the download's process ended unexpectedly (status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "the download's process ended before it answered";
}

Result<pid_t> spawn_child(int fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return error("HTTPS downloads are not available: the download's process cannot be started");
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error("HTTPS downloads are not available: the download's process cannot be started");
    }
    // One socket carries the request in and the answer out; nothing else of this process goes along.
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : { SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM })
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string argument = HTTPS_GET_CHILD_ARGUMENT;
    char* argv[] = { program_invocation_short_name, argument.data(), nullptr };
    pid_t pid = -1;
    // The running program's own file, also when an update has since put another in its place.
    // Spawned, never forked: a copy of this many-threaded process could deadlock before its exec.
    int failed = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return error(std::string("HTTPS downloads are not available: ") + std::strerror(failed));
    return pid;
}

// Reads the download's process until it has answered, the stop flag is set, or it misbehaves.
class Exchange {
public:
    Exchange(FetchOptions const& options, int fd, Child& child)
        : m_options(options)
        , m_fd(fd)
        , m_child(child)
    {
    }

    Result<std::string> run(std::string request)
    {
        m_pending = std::move(request);
        auto start = Clock::now();
        m_last_heard = start;
        std::optional<Clock::time_point> deadline;
        // The process keeps to the total time limit itself; past it and a grace, it does not.
        if (m_options.total_timeout_seconds > 0)
            deadline = start + std::chrono::seconds(m_options.total_timeout_seconds) + SILENCE_LIMIT;
        while (!m_result) {
            if (m_options.stop && *m_options.stop)
                return end(error(STOPPED));
            auto now = Clock::now();
            if (now - m_last_heard >= SILENCE_LIMIT)
                return end(error("the download's process stopped answering"));
            if (deadline && now >= *deadline)
                return end(error("the server did not answer in time"));
            auto wait = std::min<Clock::duration>(STOP_CHECK, m_last_heard + SILENCE_LIMIT - now);
            if (deadline)
                wait = std::min<Clock::duration>(wait, *deadline - now);
            pollfd watched { m_fd, short(POLLIN | (m_pending.empty() ? 0 : POLLOUT)), 0 };
            int ready = ::poll(&watched, 1,
                int(std::chrono::ceil<std::chrono::milliseconds>(std::max<Clock::duration>(wait, {})).count()));
            if (ready < 0 && errno != EINTR)
                return end(error(std::string("the download's process cannot be read: ") + std::strerror(errno)));
            if (ready <= 0)
                continue;
            if ((watched.revents & POLLOUT) && !send_request())
                continue;
            if (watched.revents & (POLLIN | POLLHUP | POLLERR))
                read_answer();
        }
        return end(std::move(*m_result));
    }

private:
    // False when the process is gone before taking it all: its end says why.
    bool send_request()
    {
        ssize_t sent = ::send(m_fd, m_pending.data(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return true;
            m_pending.clear();
            return false;
        }
        m_pending.erase(0, size_t(sent));
        if (m_pending.empty())
            ::shutdown(m_fd, SHUT_WR);
        return true;
    }

    void read_answer()
    {
        ssize_t got = ::recv(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR)
                ended();
            return;
        }
        if (got == 0)
            return ended();
        m_reader.append(m_buffer.data(), size_t(got));
        while (!m_result) {
            auto frame = m_reader.next();
            if (!frame)
                return malformed(frame.error());
            if (!*frame)
                return;
            // Only whole frames count as hearing from it: a trickle of bytes does not keep it alive.
            m_last_heard = Clock::now();
            take(**frame);
        }
    }

    void take(Frame& frame)
    {
        switch (frame.kind) {
        case FrameKind::Alive:
            return;
        case FrameKind::Start: {
            if (m_started)
                return malformed("a second start of the answer");
            auto length = decode_start(frame.payload);
            if (!length)
                return malformed(length.error());
            m_started = true;
            if (m_options.on_start)
                m_options.on_start(*length);
            return;
        }
        case FrameKind::Piece:
            if (!m_started)
                return malformed("a piece of the body before its start");
            if (m_body.size() + frame.payload.size() > m_options.max_bytes) {
                m_result = error("the answer is larger than " + std::to_string(m_options.max_bytes) + " bytes");
                return;
            }
            m_body += frame.payload;
            if (m_options.on_chunk)
                m_options.on_chunk(frame.payload.size());
            return;
        case FrameKind::Failed:
            m_answered = true;
            m_result = error(utf8_lossy(frame.payload));
            return;
        case FrameKind::Done:
            if (!m_started)
                return malformed("the end of an answer that never started");
            m_answered = true;
            m_result = std::move(m_body);
            return;
        }
    }

    void malformed(std::string const& why)
    {
        m_result = error("the download's process sent something malformed: " + why);
    }

    // The process closed its end without a last word: how it ended says why.
    void ended() { m_result = error(describe_end(m_child.wait_for_exit())); }

    Result<std::string> end(Result<std::string> result)
    {
        // A process that answered ends by itself; any other is stopped here.
        if (!m_answered)
            m_child.kill();
        (void)m_child.wait_for_exit();
        return result;
    }

    FetchOptions const& m_options;
    int m_fd;
    Child& m_child;
    std::string m_pending;
    // On the heap rather than the worker's stack, whose touched pages stay with the thread.
    std::vector<char> m_buffer = std::vector<char>(MAX_PIECE_BYTES);
    FrameReader m_reader;
    Clock::time_point m_last_heard;
    std::string m_body;
    bool m_started { false };
    bool m_answered { false };
    std::optional<Result<std::string>> m_result;
};

}

Result<std::string> https_get(std::string const& url, FetchOptions const& options)
{
    if (options.stop && *options.stop)
        return error(STOPPED);
    FetchRequest request { url, options.user_agent, options.ca_file, options.max_bytes, options.connect_timeout_seconds,
        options.stall_seconds, options.total_timeout_seconds };
    if (url.find('\0') != std::string::npos)
        return error("the address holds a NUL byte");
    auto encoded = encode_fetch_request(request);
    if (encoded.size() > MAX_FETCH_REQUEST_BYTES)
        return error("the address is too long");

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return error(std::string("HTTPS downloads are not available: ") + std::strerror(errno));
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    Child child;
    auto pid = spawn_child(theirs.get());
    if (!pid)
        return error(pid.error());
    child.start(*pid);
    theirs.reset();

    auto result = Exchange(options, ours.get(), child).run(std::move(encoded));
    ours.reset();
    // What the answer's frames took is free now, but held by the allocator.
    release_free_memory();
    return result;
}

}
