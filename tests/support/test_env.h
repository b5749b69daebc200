#pragma once

#include <filesystem>

namespace testing_support {

// A temporary HOME with its XDG folders, so that tests never touch the user's files. The
// variables are restored when it goes away.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(TempHome const&) = delete;
    TempHome& operator=(TempHome const&) = delete;
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
