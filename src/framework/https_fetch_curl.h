#pragma once

// The download's process's use of libcurl (https_fetch_child.cpp), apart so that the options every
// transfer must have can be tried against a libcurl that refuses some.

#include "framework/https_fetch_frames.h"
#include "framework/result.h"

#include <curl/curl.h>

namespace fw {

// The libcurl functions the download's process calls, looked up when it loads the library.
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

// Where a transfer's body, progress and error detail go.
struct TransferHooks {
    curl_write_callback on_data { nullptr };
    curl_xferinfo_callback on_progress { nullptr };
    void* user { nullptr };
    // CURL_ERROR_SIZE bytes.
    char* error_buffer { nullptr };
};

// A transfer moving fewer bytes a second than this for the request's stall time has stalled.
inline constexpr long STALL_BYTES_PER_SECOND = 1024;

// Sets every option of the request's transfer on curl. HTTPS only, certificate checks and the limits
// hold only when each is taken: the first one libcurl refuses ends the transfer before it starts,
// and the refusal says which.
[[nodiscard]] Result<void> set_transfer_options(
    Curl const& lib, CURL* curl, FetchRequest const& request, TransferHooks const& hooks);

}
