#pragma once

#include "framework/component.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace fw {

// File-system access within each window's scopes. Besides the scopes of the permission tables it
// admits, for the rest of the run, what the user chose in a dialog.
class Fs final : public Component {
public:
    enum class Admit {
        File, // the path itself
        FolderEntries, // the folder and what lies directly in it
        FolderTree, // the folder and everything below it
    };

    std::string_view name() const override { return "fs"; }
    CommandTable commands() const override;
    std::span<std::string_view const> unsupported() const override;

    // Thread-safe.
    void admit(std::filesystem::path const& path, Admit how);
    bool admitted(std::filesystem::path const& normal) const;

    // The checked form of a call's path, or "forbidden path: " and the full path given. base_dir
    // is a base directory number, placed before a relative path.
    Result<std::filesystem::path> checked_path(
        App& app, Invocation const& invocation, std::string const& path, std::optional<int> base_dir) const;

private:
    Result<Json> exists(App& app, Invocation& invocation) const;
    Result<Json> mkdir(App& app, Invocation& invocation) const;
    Result<Json> write_file(App& app, Invocation& invocation) const;

    mutable std::mutex m_lock;
    std::vector<std::pair<std::filesystem::path, Admit>> m_admitted;
};

// Decodes %XX escapes (the path header of write_file); nothing when an escape is malformed.
std::optional<std::string> strict_percent_decode(std::string_view text);

}
