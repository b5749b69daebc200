/*
 * Replaces files atomically. A temporary file is created exclusively beside the target, given its
 * mode, written, optionally flushed, closed and renamed over the target through the same folder
 * descriptor. Any failure after creation removes the temporary file. replace_file opens the parent
 * folder and delegates to replace_file_at, while replace_file_through_link first resolves a
 * symlink so that the link itself survives.
 */
#include "framework/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// A new file beside the one to replace, created for writing only by this call.
int create_temporary(int dir_fd, std::string const& name, std::string& temp)
{
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    // sizeof LETTERS - 2 leaves out the terminating NUL.
    std::uniform_int_distribution<size_t> pick(0, sizeof LETTERS - 2);
    // A name that just fits leaves room for the seven characters added: it is cut, on a character's
    // first byte, so that the temporary name fits too.
    size_t keep = std::min(name.size(), size_t(NAME_MAX) - 7);
    // The cut steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split.
    // With NAME_MAX 255, a 260-byte name keeps at most 248 bytes.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = name.substr(0, keep) + ".";
        for (int i = 0; i < 6; ++i)
            temp += LETTERS[pick(source)];
        // O_EXCL fails if the name already exists and O_NOFOLLOW refuses a symlink there. Only
        // EEXIST is retried; any other error returns -1 with errno set.
        int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // Reached after 100 name collisions, with errno still EEXIST.
    return -1;
}

}

int write_all(int fd, std::string_view contents)
{
    // Loops over partial writes and retries writes interrupted by EINTR.
    for (size_t done = 0; done < contents.size();) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Nothing written and no error: the file takes no more.
        if (n == 0)
            return EIO;
        done += size_t(n);
    }
    return 0;
}

Result<void> replace_file_at(int dir_fd, std::string const& name, std::string_view contents,
    std::string const& shown_as, mode_t mode, Durability durability)
{
    std::string temp;
    int fd = create_temporary(dir_fd, name, temp);
    if (fd < 0)
        return error(shown_as + ": " + std::strerror(errno));
    // The message is built before close and unlink, which may change errno.
    auto fail = [&](char const* what) {
        std::string text = shown_as + ": " + what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return error(text);
    };
    // fchmod sets the exact mode; the mode passed to openat is reduced by the umask.
    if (::fchmod(fd, mode) != 0)
        return fail("chmod");
    if (int code = write_all(fd, contents); code != 0) {
        errno = code;
        return fail("write");
    }
    if (durability == Durability::PowerLoss && ::fsync(fd) != 0)
        return fail("fsync");
    // Write errors can surface at close. The descriptor is not closed a second time.
    if (::close(fd) != 0) {
        std::string text = shown_as + ": close: " + std::strerror(errno);
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return error(text);
    }
    // Renaming within one folder descriptor keeps both names on one filesystem, so the target
    // switches in one step.
    if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
        std::string text = shown_as + ": rename: " + std::strerror(errno);
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return error(text);
    }
    return {};
}

Result<void> replace_file(
    std::filesystem::path const& path, std::string_view contents, mode_t mode, Durability durability)
{
    // A bare file name is written in the current folder.
    auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return error(path.string() + ": " + std::strerror(errno));
    auto replaced = replace_file_at(dir_fd, path.filename().string(), contents, path.string(), mode, durability);
    ::close(dir_fd);
    return replaced;
}

Result<void> replace_file_through_link(
    std::filesystem::path const& path, std::string_view contents, mode_t mode, Durability durability)
{
    struct stat info { };
    // A missing path or a non-link goes the plain route.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return replace_file(path, contents, mode, durability);
    std::error_code ec;
    // canonical follows the whole chain of links.
    auto target = std::filesystem::canonical(path, ec);
    if (ec)
        return error(path.string() + ": a symbolic link whose target cannot be resolved: " + ec.message());
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return error(path.string() + ": a symbolic link to something other than a regular file");
    // Permissions come from the target, and the mode argument is ignored.
    return replace_file(target, contents, info.st_mode & 07777, durability);
}

}
