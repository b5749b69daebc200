#include "framework/https_fetch.h"

#include "framework/system.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <utility>

namespace fw {

namespace {

constexpr long MAX_REDIRECTS = 5;

// libcurl and the TLS, SSH and LDAP libraries behind it are loaded for a download and let go when
// the last one ends: a run fetches only now and then (the update check), and holding them costs
// about 3 MiB for the rest of it.
struct Curl {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    char const* (*easy_strerror)(CURLcode);
};

template <typename Function> bool load_symbol(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

struct Loaded {
    std::mutex lock;
    void* library { nullptr };
    Curl curl {};
    unsigned users { 0 };
    // Set once a transfer may have left a thread of the library running: it stays loaded then.
    bool kept { false };
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

// The library, loaded, for as long as a transfer holds it.
class Lease {
public:
    static Result<Lease> take()
    {
        auto& state = loaded();
        std::lock_guard guard(state.lock);
        if (!state.library) {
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
                || !load_symbol(library, "curl_easy_strerror", curl.easy_strerror)) {
                dlclose(library);
                return error("HTTPS downloads are not available: libcurl.so.4 lacks a function it should have");
            }
            if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
                dlclose(library);
                return error("HTTPS downloads are not available: libcurl.so.4 could not start");
            }
            state.library = library;
            state.curl = curl;
        }
        ++state.users;
        return Lease(&state.curl);
    }

    Lease(Lease&& other) noexcept
        : m_curl(std::exchange(other.m_curl, nullptr))
        , m_keep(other.m_keep)
    {
    }
    Lease(Lease const&) = delete;
    Lease& operator=(Lease const&) = delete;
    Lease& operator=(Lease&&) = delete;

    ~Lease()
    {
        if (!m_curl)
            return;
        auto& state = loaded();
        std::lock_guard guard(state.lock);
        state.kept = state.kept || m_keep;
        if (--state.users > 0 || state.kept)
            return;
        state.curl.global_cleanup();
        dlclose(state.library);
        state.library = nullptr;
        state.curl = {};
        // What the library and its TLS stack allocated is free now, but held by the allocator.
        release_free_memory();
    }

    Curl const& curl() const { return *m_curl; }

    // A transfer cut short by its time limit or its stop flag may have been waiting for a name:
    // a libcurl that leaves that lookup to run on by itself would still be running its code.
    void note_end(CURLcode code) { m_keep = code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK; }

private:
    explicit Lease(Curl const* curl)
        : m_curl(curl)
    {
    }

    Curl const* m_curl;
    bool m_keep { false };
};

struct Transfer {
    Curl const* lib;
    FetchOptions const* options;
    CURL* curl;
    std::string body;
    bool started { false };
    bool too_large { false };
};

void start(Transfer& transfer)
{
    if (transfer.started)
        return;
    transfer.started = true;
    if (!transfer.options->on_start)
        return;
    curl_off_t length = -1;
    if (transfer.lib->easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
        && length >= 0)
        transfer.options->on_start(uint64_t(length));
    else
        transfer.options->on_start(std::nullopt);
}

size_t on_data(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    start(transfer);
    if (transfer.body.size() + length > transfer.options->max_bytes) {
        transfer.too_large = true;
        return 0;
    }
    transfer.body.append(data, length);
    if (transfer.options->on_chunk && length > 0)
        transfer.options->on_chunk(length);
    return length;
}

// curl calls this at least once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto const& stop = *static_cast<std::atomic<bool> const*>(user);
    return stop ? 1 : 0;
}

std::string describe(Curl const& lib, CURLcode code, char const* detail, FetchOptions const& options)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return "the transfer was stopped because the program is ending";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "the server sent the request to an address that is not HTTPS";
    case CURLE_TOO_MANY_REDIRECTS:
        return "the server redirected too many times";
    case CURLE_OPERATION_TIMEDOUT:
        return "the server did not answer in time";
    case CURLE_FILESIZE_EXCEEDED:
        return "the answer is larger than " + std::to_string(options.max_bytes) + " bytes";
    case CURLE_PARTIAL_FILE:
        return "the connection ended before the whole answer had come";
    default:
        break;
    }
    std::string text = lib.easy_strerror(code);
    if (detail && *detail)
        text += ": " + std::string(detail);
    return text;
}

}

Result<std::string> https_get(std::string const& url, FetchOptions const& options)
{
    auto lease = Lease::take();
    if (!lease)
        return error(lease.error());
    auto const& lib = lease->curl();
    std::unique_ptr<CURL, void (*)(CURL*)> handle(lib.easy_init(), lib.easy_cleanup);
    if (!handle)
        return error("the download could not start");
    CURL* curl = handle.get();
    Transfer transfer { &lib, &options, curl, {}, false, false };
    char detail[CURL_ERROR_SIZE] = {};

    lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) {
        lib.easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
        lib.easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
    lib.easy_setopt(curl, CURLOPT_TIMEOUT, options.total_timeout_seconds);
    lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.max_bytes));
    lib.easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Compressed bodies would let a small transfer grow past the size limit in memory.
    lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (!options.user_agent.empty())
        lib.easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (options.stop) {
        lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        lib.easy_setopt(curl, CURLOPT_XFERINFODATA, options.stop.get());
    }

    CURLcode code = lib.easy_perform(curl);
    lease->note_end(code);
    if (transfer.too_large)
        return error(describe(lib, CURLE_FILESIZE_EXCEEDED, nullptr, options));
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return error("the server answered with status " + std::to_string(status));
    }
    if (code != CURLE_OK)
        return error(describe(lib, code, detail, options));
    start(transfer);
    return std::move(transfer.body);
}

}
