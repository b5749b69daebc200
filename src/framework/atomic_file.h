#pragma once

#include "framework/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace fw {

enum class Durability {
    // The rename alone: a crash of the program never leaves a half-written file.
    ProcessCrash,
    // Also flushed to the disk before the rename: survives a power cut.
    PowerLoss,
};

// Writes all of contents to fd; 0, or the errno of the write that failed.
[[nodiscard]] int write_all(int fd, std::string_view contents);

// Replaces the file at path with contents through a temporary file beside it and a rename, so
// that readers see either the old or the new file, never a truncated one. The folder must exist.
[[nodiscard]] Result<void> replace_file(std::filesystem::path const& path, std::string_view contents,
    mode_t mode = 0600, Durability durability = Durability::ProcessCrash);

// As replace_file, for the file named name in the folder open as dir_fd: a folder renamed or
// swapped after it was opened is not the one written to. The temporary file is named name + "."
// and six letters or digits, name cut short where that would be too long for a file name. Errors
// name the file as shown_as.
[[nodiscard]] Result<void> replace_file_at(int dir_fd, std::string const& name, std::string_view contents,
    std::string const& shown_as, mode_t mode = 0600, Durability durability = Durability::ProcessCrash);

// As replace_file, but a symlink at path (a dotfiles set-up) stays a symlink: the file it finally
// points to is replaced instead, beside itself, keeping its permissions. A link whose target is
// missing or not a regular file fails and is left as it is.
[[nodiscard]] Result<void> replace_file_through_link(std::filesystem::path const& path, std::string_view contents,
    mode_t mode = 0600, Durability durability = Durability::ProcessCrash);

}
