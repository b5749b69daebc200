#include "support/release_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ReleaseServer::ReleaseServer()
{
    m_root = m_dir.path() / "root";
    std::filesystem::create_directories(m_root);
    auto cert = (m_dir.path() / "cert.pem").string();
    auto key = (m_dir.path() / "key.pem").string();
    // The subjectAltName IP entry lets a client check the certificate against the address
    // 127.0.0.1.
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                          "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '"
        + key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "openssl could not make the test certificate";
        return;
    }
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_pid = ::fork();
    // In the child, the pipe's write end replaces stdout so the parent can read the port the
    // script prints; status 127 marks a failed exec.
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::string script = std::string(LUMIVANE_TEST_SUPPORT_DIR) + "/https_server.py";
        ::execlp("python3", "python3", script.c_str(), m_root.c_str(), cert.c_str(), key.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* reader = ::fdopen(out[0], "r");
    // Blocks until the server prints a number; if it fails, m_port stays 0.
    if (!reader || std::fscanf(reader, "%d", &m_port) != 1)
        ADD_FAILURE() << "the test server did not start";
    if (reader)
        std::fclose(reader);
}

ReleaseServer::~ReleaseServer()
{
    // Kills and waits only when a child was forked, so a failed constructor leaves nothing to
    // stop.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

}
