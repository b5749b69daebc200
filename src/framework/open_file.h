#pragma once

#include <filesystem>
#include <sys/types.h>

namespace fw {

// Opens a path in which no component may be a symlink (as ::open, -1 and errno on failure; ELOOP
// for a link). A path checked against a scope after its links were resolved is opened with this,
// so that a folder swapped for a link between the check and the open cannot redirect the write.
int open_without_links(std::filesystem::path const& path, int flags, mode_t mode);

}
