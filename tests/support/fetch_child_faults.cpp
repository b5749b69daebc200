/*
 * When the environment names a fault and the process was started with exactly the download child's
 * argument, this code drains the request from stdin and then plays a scripted fault on stdout. The
 * fault may be a malformed or truncated frame sequence, an endless or trickling stream, a hang, a
 * self-kill or a chosen exit status. FetchChildFault sets the variable for its lifetime, so the
 * child processes it starts inherit the fault name. A name it does not know reads the request and
 * answers 0 with no output.
 */
#include "support/fetch_child_faults.h"

#include "framework/https_fetch_frames.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace testing_support {

namespace {

// Loops because write may take only part of the bytes; a failed or zero write ends the process at
// once with status 1, without running destructors.
void send(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written <= 0)
            ::_exit(1);
        bytes.remove_prefix(size_t(written));
    }
}

// Reads until end of input or an error, so a fault starts only after the parent has closed its end
// of the request pipe.
void read_request()
{
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
}

[[noreturn]] void hang()
{
    while (true)
        ::pause();
}

std::string piece(size_t size)
{
    return fw::encode_frame(fw::FrameKind::Piece, std::string(size, 'x'));
}

}

std::optional<int> play_fetch_child_fault(int argc, char** argv)
{
    char const* fault = std::getenv(FETCH_CHILD_FAULT);
    // Any other start answers nullopt, so the caller goes on as the normal program.
    if (!fault || argc != 2 || std::strcmp(argv[1], fw::HTTPS_GET_CHILD_ARGUMENT) != 0)
        return std::nullopt;
    std::string_view name(fault);
    read_request();
    // A start frame and part of the data, then death by signal, so the parent sees a signal rather
    // than an exit status.
    if (name == "killed") {
        send(fw::encode_start(100));
        send(piece(10));
        ::kill(::getpid(), SIGKILL);
    } else if (name == "exits") {
        send(fw::encode_start(std::nullopt));
        return 3;
    } else if (name == "exits-quietly") {
        return 0;
    } else if (name == "garbage") {
        send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    } else if (name == "huge-frame") {
        // A piece that claims 4 GiB: refused from its header, without waiting for the bytes.
        send(fw::encode_start(std::nullopt));
        send(std::string("P\xff\xff\xff\xff", 5));
    } else if (name == "piece-before-start") {
        send(piece(10));
    } else if (name == "two-starts") {
        send(fw::encode_start(10));
        send(fw::encode_start(10));
    } else if (name == "done-before-start") {
        send(fw::encode_frame(fw::FrameKind::Done, {}));
    } else if (name == "endless") {
        // Sends whole pieces, well-formed, past any size limit, until the reader stops it.
        send(fw::encode_start(std::nullopt));
        // Ends only when a write fails or a signal stops the process.
        while (true)
            send(piece(fw::MAX_PIECE_BYTES));
    } else if (name == "silent") {
        send(fw::encode_frame(fw::FrameKind::Alive, {}));
        hang();
    } else if (name == "trickle") {
        // Part of a frame now and then: bytes, but never a whole frame.
        send(fw::encode_start(std::nullopt));
        // Writes the 100-byte piece frame one byte per second, then hangs with the frame still
        // incomplete.
        for (char byte : piece(100)) {
            send(std::string_view(&byte, 1));
            ::sleep(1);
        }
        hang();
    } else if (name == "closes-and-hangs") {
        ::close(STDOUT_FILENO);
        ::close(STDIN_FILENO);
        // Both pipes are closed, so the parent reads end of input while the process stays alive.
        hang();
    } else if (name == "odd-failure-text") {
        send(fw::encode_frame(fw::FrameKind::Failed, "bad \xff\xfe text"));
    }
    // Every fault that only sends bytes, and any unknown name, exits with status 0.
    return 0;
}

FetchChildFault::FetchChildFault(char const* fault)
{
    ::setenv(FETCH_CHILD_FAULT, fault, 1);
}

FetchChildFault::~FetchChildFault()
{
    ::unsetenv(FETCH_CHILD_FAULT);
}

}
