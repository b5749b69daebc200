/*
 * Gives tests a throwaway home: the constructor makes a fresh temporary directory, records the
 * current values of the five variables in a file-wide map, and points HOME and the XDG folders
 * inside it. The destructor puts each recorded value back, unsets the rest, then deletes the
 * directory.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <map>
#include <string>

namespace testing_support {

namespace {

char const* const VARIABLES[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR" };
std::map<std::string, std::string> saved;

}

TempHome::TempHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // mkdtemp fills in the Xs in place; if it fails, the system temp directory itself is used.
    m_path = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    for (auto const* name : VARIABLES) {
        if (auto const* value = std::getenv(name))
            saved[name] = value;
    }
    setenv("HOME", m_path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_path / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_path / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_path / ".local/share").c_str(), 1);
    std::filesystem::create_directories(m_path / "run");
    // Owner-only access (0700), as XDG_RUNTIME_DIR requires.
    std::filesystem::permissions(m_path / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (m_path / "run").c_str(), 1);
}

TempHome::~TempHome()
{
    for (auto const* name : VARIABLES) {
        auto it = saved.find(name);
        // Variables that were unset before are unset again, not left empty.
        if (it != saved.end())
            setenv(name, it->second.c_str(), 1);
        else
            unsetenv(name);
    }
    saved.clear();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

}
