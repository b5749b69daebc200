// The download's own process: reads one request on its standard input, fetches it with libcurl and
// writes the answer as frames on its standard output. libcurl and the TLS libraries behind it are
// loaded only here: some of them can never be unloaded, and the program runs on for days.

#include "framework/https_fetch.h"

#include "framework/https_fetch_curl.h"
#include "framework/https_fetch_frames.h"
#include "framework/utf8.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace fw {

namespace {

// A sixth redirect makes libcurl stop with CURLE_TOO_MANY_REDIRECTS, worded by describe.
constexpr long MAX_REDIRECTS = 5;

// False for a missing name, so the || chain below stops at the first absent function.
template <typename Function> bool load_symbol(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Result<Curl> load_curl()
{
    // RTLD_NOW resolves every symbol at load, so a broken library fails here and not mid-transfer;
    // RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        char const* why = dlerror();
        return error(
            std::string("HTTPS downloads are not available: ") + (why ? why : "libcurl.so.4 cannot be loaded"));
    }
    Curl curl {};
    if (!load_symbol(library, "curl_global_init", curl.global_init)
        || !load_symbol(library, "curl_global_cleanup", curl.global_cleanup)
        || !load_symbol(library, "curl_easy_init", curl.easy_init)
        || !load_symbol(library, "curl_easy_cleanup", curl.easy_cleanup)
        || !load_symbol(library, "curl_easy_setopt", curl.easy_setopt)
        || !load_symbol(library, "curl_easy_perform", curl.easy_perform)
        || !load_symbol(library, "curl_easy_getinfo", curl.easy_getinfo)
        || !load_symbol(library, "curl_easy_strerror", curl.easy_strerror))
        return error("HTTPS downloads are not available: libcurl.so.4 lacks a function it should have");
    // Must succeed before easy_init; serve balances it with global_cleanup after fetch.
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return error("HTTPS downloads are not available: libcurl.so.4 could not start");
    return curl;
}

// The asking process reads every frame; when it is gone there is no one to answer.
void send(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is taken as the reader being gone too; _exit skips destructors and
        // atexit handlers.
        if (written <= 0)
            ::_exit(1);
        bytes.remove_prefix(size_t(written));
    }
}

using Clock = std::chrono::steady_clock;

// Passed to both curl callbacks as their user pointer; the pointers are borrowed from fetch, whose
// stack outlives easy_perform.
struct Transfer {
    Curl const* lib;
    FetchRequest const* request;
    CURL* curl;
    uint64_t received { 0 };
    bool started { false };
    bool too_large { false };
    Clock::time_point last_sent { Clock::now() };

    void sent() { last_sent = Clock::now(); }
};

// Sends exactly one Start frame, from whichever comes first: the first body bytes or a successful
// end. A length of -1 means the server gave none and goes as nullopt.
void start(Transfer& transfer)
{
    if (transfer.started)
        return;
    transfer.started = true;
    curl_off_t length = -1;
    if (transfer.lib->easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
        && length >= 0)
        send(encode_start(uint64_t(length)));
    else
        send(encode_start(std::nullopt));
    transfer.sent();
}

size_t on_data(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    start(transfer);
    // With max_bytes 1048576, 1048000 received and 1000 more arriving, 1049000 exceeds it.
    // Returning 0 makes libcurl abort with a write error, so the flag lets fetch report the size
    // instead.
    if (transfer.received + length > transfer.request->max_bytes) {
        transfer.too_large = true;
        return 0;
    }
    transfer.received += length;
    // A chunk of 2.5 times MAX_PIECE_BYTES goes as three frames, the last half size.
    for (size_t at = 0; at < length; at += MAX_PIECE_BYTES)
        send(encode_frame(FrameKind::Piece, std::string_view(data + at, std::min(MAX_PIECE_BYTES, length - at))));
    transfer.sent();
    return length;
}

// curl calls this at least once a second, also while nothing arrives: the asking process hears
// from us as often, and takes a long silence for a process that hangs.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    // Only after a second without any frame, so a steady body sends no Alive frames; returning 0
    // lets the transfer go on.
    if (Clock::now() - transfer.last_sent >= std::chrono::seconds(1)) {
        send(encode_frame(FrameKind::Alive, {}));
        transfer.sent();
    }
    return 0;
}

// Common codes get a plain text; any other gets libcurl's text plus up to 160 characters of the
// error buffer.
std::string describe(Curl const& lib, CURLcode code, char const* detail, FetchRequest const& request)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "the server sent the request to an address that is not HTTPS";
    case CURLE_TOO_MANY_REDIRECTS:
        return "the server redirected too many times";
    case CURLE_OPERATION_TIMEDOUT:
        return "the server did not answer in time";
    case CURLE_FILESIZE_EXCEEDED:
        return "the answer is larger than " + std::to_string(request.max_bytes) + " bytes";
    case CURLE_PARTIAL_FILE:
        return "the connection ended before the whole answer had come";
    default:
        break;
    }
    std::string text = lib.easy_strerror(code);
    // libcurl's detail can quote what the server or the manifest gave: a host name, a header.
    if (detail && *detail)
        text += ": " + excerpt(detail, 160);
    return text;
}

void fail(std::string text)
{
    // The cut may split a UTF-8 sequence; the asking side reads the text with utf8_lossy.
    if (text.size() > MAX_FAILURE_BYTES)
        text.resize(MAX_FAILURE_BYTES);
    send(encode_frame(FrameKind::Failed, text));
}

void fetch(Curl const& lib, FetchRequest const& request)
{
    // easy_cleanup as deleter frees the handle on every return path below.
    std::unique_ptr<CURL, void (*)(CURL*)> handle(lib.easy_init(), lib.easy_cleanup);
    if (!handle)
        return fail("the download could not start");
    CURL* curl = handle.get();
    Transfer transfer { &lib, &request, curl };
    // Zeroed so that an empty detail means libcurl wrote none; it must outlive easy_perform.
    char detail[CURL_ERROR_SIZE] = {};

    auto configured = set_transfer_options(lib, curl, request, { on_data, on_progress, &transfer, detail });
    if (!configured)
        return fail(configured.error());

    CURLcode code = lib.easy_perform(curl);
    // Checked first because a refusal in on_data surfaces as a write error code, not a size code.
    if (transfer.too_large)
        return fail(describe(lib, CURLE_FILESIZE_EXCEEDED, nullptr, request));
    // With FAILONERROR, statuses of 400 and above end here instead of passing a body on.
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return fail("the server answered with status " + std::to_string(status));
    }
    if (code != CURLE_OK)
        return fail(describe(lib, code, detail, request));
    // An empty body never calls on_data, and the asking side rejects Done without Start.
    start(transfer);
    send(encode_frame(FrameKind::Done, {}));
}

// The request, up to the asking side's end of it; nothing when it is longer than a request can be.
std::optional<std::string> read_request()
{
    std::string bytes;
    char buffer[4096];
    while (true) {
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, size_t(got));
        // The same limit https_get checks before sending, so only a misbehaving writer gets here.
        if (bytes.size() > MAX_FETCH_REQUEST_BYTES)
            return std::nullopt;
    }
}

int serve()
{
    // A download nobody waits for any more ends with the process that asked for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Sent before anything else, so the asking side hears from this process before the request has
    // even been read.
    send(encode_frame(FrameKind::Alive, {}));
    auto bytes = read_request();
    // Exit statuses: 2 for a bad request, 1 when libcurl cannot load, otherwise 0 even when the
    // fetch fails, since that failure goes as a Failed frame.
    auto request = bytes ? decode_fetch_request(*bytes) : error("the download's request is malformed");
    if (!request) {
        fail(request.error());
        return 2;
    }
    auto curl = load_curl();
    if (!curl) {
        fail(curl.error());
        return 1;
    }
    fetch(*curl, *request);
    curl->global_cleanup();
    return 0;
}

}

Result<void> set_transfer_options(Curl const& lib, CURL* curl, FetchRequest const& request, TransferHooks const& hooks)
{
    std::optional<std::string> refused;
    // Each option with what the download lacks without it.
    auto set = [&](CURLoption option, char const* purpose, auto value) {
        // After the first refusal nothing more is set, and its text is the one returned.
        if (refused)
            return;
        CURLcode code = lib.easy_setopt(curl, option, value);
        if (code != CURLE_OK)
            refused = std::string("HTTPS downloads are not available: libcurl refused ") + purpose + " ("
                + lib.easy_strerror(code) + ")";
    };
    // A typed null pointer, so the variadic setopt receives a char pointer; for ACCEPT_ENCODING it
    // turns automatic decoding off.
    char const* none = nullptr;
    set(CURLOPT_URL, "the address", request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "to keep to HTTPS", "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "to keep redirects to HTTPS", "https");
    set(CURLOPT_FOLLOWLOCATION, "to follow redirects", 1L);
    set(CURLOPT_MAXREDIRS, "to limit redirects", MAX_REDIRECTS);
    set(CURLOPT_SSL_VERIFYPEER, "to check the server's certificate", 1L);
    set(CURLOPT_SSL_VERIFYHOST, "to check the server's name", 2L);
    if (request.ca_file) {
        set(CURLOPT_CAINFO, "the trusted certificates", request.ca_file->c_str());
        set(CURLOPT_CAPATH, "to trust only the given certificates", none);
    }
    set(CURLOPT_NOSIGNAL, "to leave signals alone", 1L);
    set(CURLOPT_CONNECTTIMEOUT, "the time limit for connecting", long(request.connect_timeout_seconds));
    set(CURLOPT_LOW_SPEED_LIMIT, "the stall limit", STALL_BYTES_PER_SECOND);
    set(CURLOPT_LOW_SPEED_TIME, "the stall time", long(request.stall_seconds));
    set(CURLOPT_TIMEOUT, "the time limit", long(request.total_timeout_seconds));
    set(CURLOPT_MAXFILESIZE_LARGE, "the size limit", curl_off_t(request.max_bytes));
    set(CURLOPT_FAILONERROR, "to fail on error statuses", 1L);
    // Compressed bodies would let a small transfer grow past the size limit in memory.
    set(CURLOPT_ACCEPT_ENCODING, "to refuse compressed answers", none);
    // Left unset when empty rather than sending an empty header.
    if (!request.user_agent.empty())
        set(CURLOPT_USERAGENT, "the program's name", request.user_agent.c_str());
    set(CURLOPT_ERRORBUFFER, "the error detail", hooks.error_buffer);
    set(CURLOPT_WRITEFUNCTION, "the body's handler", hooks.on_data);
    set(CURLOPT_WRITEDATA, "the body's handler", hooks.user);
    set(CURLOPT_NOPROGRESS, "progress reports", 0L);
    set(CURLOPT_XFERINFOFUNCTION, "progress reports", hooks.on_progress);
    set(CURLOPT_XFERINFODATA, "progress reports", hooks.user);
    if (refused)
        return error(*refused);
    return {};
}

std::optional<int> serve_https_get_if_asked(int argc, char** argv)
{
    // Only the exact argument list spawn_child builds: one argument, equal to
    // HTTPS_GET_CHILD_ARGUMENT.
    if (argc != 2 || std::strcmp(argv[1], HTTPS_GET_CHILD_ARGUMENT) != 0)
        return std::nullopt;
    return serve();
}

}
