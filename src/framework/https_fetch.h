#pragma once

#include "framework/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fw {

struct FetchOptions {
    // Bodies larger than this are refused, whether the server announces them or not.
    size_t max_bytes { 1024 * 1024 };
    long connect_timeout_seconds { 20 };
    // A transfer that moves less than 1 KiB a second for this long has stalled.
    long stall_seconds { 30 };
    // The whole transfer, redirects included; 0 for no limit.
    long total_timeout_seconds { 60 };
    // Certificates to trust instead of the system's store (tests only).
    std::optional<std::string> ca_file;
    std::string user_agent;
    // Called once the answer's headers have come, with its length when the server gives it.
    std::function<void(std::optional<uint64_t>)> on_start;
    // Called with the size of each piece of the body as it arrives.
    std::function<void(size_t)> on_chunk;
    // Once true, the transfer ends as a failure, even while the server is silent.
    std::shared_ptr<std::atomic<bool> const> stop;
};

// Fetches url with GET over HTTPS only, redirects included, checking the server's certificate
// against the system's store. An answer with a status of 400 or above is a failure. The transfer
// runs in a process of its own, the running program started again: every program that calls this
// calls serve_https_get_if_asked first thing in main().
[[nodiscard]] Result<std::string> https_get(std::string const& url, FetchOptions const& options);

// When this process was started to do one download for https_get, does it and answers the exit
// status for main() to return; nothing otherwise. Looks only at the arguments.
[[nodiscard]] std::optional<int> serve_https_get_if_asked(int argc, char** argv);

}
