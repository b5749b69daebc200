#include "framework/https_fetch.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace fw {

namespace {

constexpr long MAX_REDIRECTS = 5;

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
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
    if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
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

std::string describe(CURLcode code, char const* detail, FetchOptions const& options)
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
    std::string text = curl_easy_strerror(code);
    if (detail && *detail)
        text += ": " + std::string(detail);
    return text;
}

}

Result<std::string> https_get(std::string const& url, FetchOptions const& options)
{
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return error("the download could not start");
    CURL* curl = handle.get();
    Transfer transfer { &options, curl, {}, false, false };
    char detail[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.total_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.max_bytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Compressed bodies would let a small transfer grow past the size limit in memory.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (!options.user_agent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (options.stop) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.stop.get());
    }

    CURLcode code = curl_easy_perform(curl);
    if (transfer.too_large)
        return error(describe(CURLE_FILESIZE_EXCEEDED, nullptr, options));
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return error("the server answered with status " + std::to_string(status));
    }
    if (code != CURLE_OK)
        return error(describe(code, detail, options));
    start(transfer);
    return std::move(transfer.body);
}

}
