#include "framework/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

Result<void> replace_file(
    std::filesystem::path const& path, std::string_view contents, mode_t mode, Durability durability)
{
    std::string temp = path.string() + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return error(path.string() + ": " + std::strerror(errno));
    auto fail = [&](char const* what) {
        std::string text = path.string() + ": " + what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return error(text);
    };
    if (::fchmod(fd, mode) != 0)
        return fail("chmod");
    for (size_t done = 0; done < contents.size();) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write");
        done += size_t(n);
    }
    if (durability == Durability::PowerLoss && ::fsync(fd) != 0)
        return fail("fsync");
    if (::close(fd) != 0) {
        std::string text = path.string() + ": close: " + std::strerror(errno);
        ::unlink(temp.c_str());
        return error(text);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string text = path.string() + ": rename: " + std::strerror(errno);
        ::unlink(temp.c_str());
        return error(text);
    }
    return {};
}

Result<void> replace_file_through_link(
    std::filesystem::path const& path, std::string_view contents, mode_t mode, Durability durability)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return replace_file(path, contents, mode, durability);
    std::error_code ec;
    auto target = std::filesystem::canonical(path, ec);
    if (ec)
        return error(path.string() + ": a symbolic link whose target cannot be resolved: " + ec.message());
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return error(path.string() + ": a symbolic link to something other than a regular file");
    return replace_file(target, contents, info.st_mode & 07777, durability);
}

}
