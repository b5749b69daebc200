/*
 * Opens a path through openat2 with symlinks and magic links refused anywhere in it, retrying on
 * EINTR or EAGAIN, and falls back to open with O_NOFOLLOW only when the kernel lacks openat2
 * (ENOSYS).
 */
#include "framework/open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fw {

int open_without_links(std::filesystem::path const& path, int flags, mode_t mode)
{
    open_how how {};
    how.flags = uint64_t(unsigned(flags));
    // openat2 fails with EINVAL on a nonzero mode unless the file is being created.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return int(fd);
        if (errno == EINTR || errno == EAGAIN)
            continue;
        if (errno != ENOSYS)
            return -1;
        // Kernels before 5.6: the last component at least is never followed.
        return ::open(path.c_str(), flags | O_NOFOLLOW, mode);
    }
}

}
