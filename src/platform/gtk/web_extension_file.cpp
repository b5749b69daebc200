#include "platform/gtk/web_extension_file.h"

#include "framework/atomic_file.h"
#include "framework/unique_fd.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gtk {
namespace {

// The engine loads every shared object in the folder into the page's process, so the folder must be
// one nobody else can add to or swap a file in.
std::string const FOLDER_PREFIX = "lumivane-web-extension-";

std::string system_error(int code)
{
    return std::string(g_strerror(code));
}

std::string folder_name(std::string_view bytes)
{
    gchar* digest
        = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<guchar const*>(bytes.data()), bytes.size());
    std::string name = FOLDER_PREFIX + std::string(digest, 16);
    g_free(digest);
    return name;
}

// Whether the folder holds, under name, a regular file of ours with exactly these bytes. A link is
// never followed, and neither a pipe nor a device is waited on.
bool holds_same_file(int dir_fd, char const* name, std::string_view bytes)
{
    fw::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return false;
    struct stat info { };
    // Writable by another, or reachable by another name, it could change after this check.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 022) != 0 || info.st_nlink != 1 || uint64_t(info.st_size) != bytes.size())
        return false;
    char buffer[64 * 1024];
    size_t compared = 0;
    for (;;) {
        auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return compared == bytes.size();
        if (size_t(got) > bytes.size() - compared || std::memcmp(buffer, bytes.data() + compared, size_t(got)) != 0)
            return false;
        compared += size_t(got);
    }
}

int look_at_entry(std::filesystem::path const& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

}

fw::Result<void> check_safe_folder(std::filesystem::path const& folder, uid_t uid, LookAt const& look_at)
{
    if (!folder.is_absolute())
        return fw::error(folder.string() + " is not an absolute path");
    auto refused = [&](std::filesystem::path const& at, std::string const& why) {
        return fw::error(folder.string() + " is not safe from other users: " + at.string() + " " + why);
    };
    for (auto at = folder.lexically_normal();; at = at.parent_path()) {
        if (at.has_relative_path() && !at.has_filename())
            at = at.parent_path(); // a trailing separator
        struct stat info { };
        int code = look_at ? look_at(at, info) : look_at_entry(at, info);
        if (code != 0)
            return fw::error("cannot read the folder " + at.string() + ": " + system_error(code));
        // Whoever could swap a link or a folder above could put a folder of their own in its place.
        if (S_ISLNK(info.st_mode))
            return refused(at, "is a link");
        if (!S_ISDIR(info.st_mode))
            return refused(at, "is not a folder");
        if (info.st_uid != uid && info.st_uid != 0)
            return refused(at, "belongs to another user");
        if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
            return refused(at, (info.st_mode & 002) != 0 ? "is writable by everyone" : "is writable by its group");
        if (!at.has_relative_path())
            return {};
    }
}

fw::Result<std::filesystem::path> place_web_extension(std::filesystem::path const& given, std::string_view bytes)
{
    // The engine is handed a path with no link in it, and every folder on that path is checked.
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (!resolved)
        return fw::error("cannot open the folder " + given.string() + ": " + system_error(errno));
    std::filesystem::path parent(resolved);
    ::free(resolved);
    if (auto safe = check_safe_folder(parent, ::geteuid()); !safe)
        return fw::error(safe.error());

    auto name = folder_name(bytes);
    auto folder = parent / name;

    fw::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd.get() < 0)
        return fw::error("cannot open the folder " + parent.string() + ": " + system_error(errno));
    if (::mkdirat(parent_fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return fw::error("cannot create the folder " + folder.string() + ": " + system_error(errno));

    // Checked through the descriptor that the rest of the work goes through, so that a folder swapped
    // after the check is not the one written to.
    fw::UniqueFd dir_fd(::openat(parent_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir_fd.get() < 0) {
        int code = errno;
        if (code == ELOOP || code == ENOTDIR)
            return fw::error(folder.string() + " is not a private folder of this user");
        return fw::error("cannot open the folder " + folder.string() + ": " + system_error(code));
    }
    struct stat info { };
    if (::fstat(dir_fd.get(), &info) != 0)
        return fw::error("cannot read the folder " + folder.string() + ": " + system_error(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return fw::error(folder.string() + " is not a private folder of this user");

    if (holds_same_file(dir_fd.get(), WEB_EXTENSION_FILE, bytes))
        return folder;

    // Its temporary file's name never ends in ".so": the engine never loads it half-written.
    auto file = (folder / WEB_EXTENSION_FILE).string();
    if (auto replaced = fw::replace_file_at(dir_fd.get(), WEB_EXTENSION_FILE, bytes, file); !replaced)
        return fw::error("cannot write " + replaced.error());
    return folder;
}

}
