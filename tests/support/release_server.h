#pragma once

// A local HTTPS server (tests/support/https_server.py) serving a folder, with a certificate made
// for the test and trusted only through FetchOptions::ca_file.

#include "support/release_signing.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testing_support {

class ReleaseServer {
public:
    ReleaseServer();
    ~ReleaseServer();
    ReleaseServer(ReleaseServer const&) = delete;
    ReleaseServer& operator=(ReleaseServer const&) = delete;

    // The folder it serves.
    std::filesystem::path const& root() const { return m_root; }
    std::string ca_file() const { return (m_dir.path() / "cert.pem").string(); }
    std::string url(std::string const& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

}
