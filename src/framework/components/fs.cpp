#include "framework/components/fs.h"

#include "framework/percent.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/atomic_file.h"
#include "framework/base_directory.h"
#include "framework/open_file.h"
#include "framework/scope.h"
#include "framework/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

namespace sfs = std::filesystem;

std::string system_error(int code)
{
    return std::strerror(code) + std::string(" (os error ") + std::to_string(code) + ")";
}

// A header by name, whatever its case.
std::optional<std::string> header(std::map<std::string, std::string> const& headers, std::string_view name)
{
    for (auto const& [key, value] : headers) {
        if (key.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) == name[i];
        if (same)
            return value;
    }
    return std::nullopt;
}

struct Options {
    std::optional<int> base_dir;
    bool recursive { false };
    bool append { false };
    bool create { true };
    bool create_new { false };
};

// Reads the options object of an fs call; absent or null means the defaults.
Result<Options> read_options(Json const* value)
{
    Options options;
    if (!value || value->is_null())
        return options;
    if (!value->is_object())
        return error(invalid_type(*value, "struct Options"));
    auto flag = [&](char const* key, bool& out) -> Result<void> {
        auto it = value->find(key);
        if (it == value->end() || it->is_null())
            return {};
        if (!it->is_boolean())
            return error(invalid_type(*it, "a boolean"));
        out = it->get<bool>();
        return {};
    };
    if (auto it = value->find("baseDir"); it != value->end() && !it->is_null()) {
        if (!it->is_number_integer())
            return error(invalid_type(*it, "a base directory number"));
        options.base_dir = it->get<int>();
    }
    for (auto [key, out] : { std::pair { "recursive", &options.recursive }, { "append", &options.append },
             { "create", &options.create }, { "createNew", &options.create_new } })
        if (auto r = flag(key, *out); !r)
            return error(r.error());
    return options;
}

// The process's file creation mask, which a new file's mode honours as open would; it cannot be
// read without setting it, which would race with other threads, so it is read from the kernel's
// account of the process.
mode_t creation_mask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

// What is already in a regular file, read without blocking whatever it turns out to be.
Result<std::string> read_regular(int dir_fd, std::string const& name)
{
    UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return error(system_error(errno));
    if (!S_ISREG(info.st_mode))
        return error("not a regular file");
    std::string text;
    char buffer[65536];
    for (;;) {
        auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(system_error(errno));
        if (n == 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

// Writes the bytes to a new file beside the target and renames it over the target, so that a write
// that fails part-way (a full disk, a quota) leaves the old file whole. The rename replaces the name,
// never what it points to: a hard link to a file elsewhere is replaced, not written through. A
// target that is not a regular file (a folder, a FIFO, a device) is refused before anything is
// opened for writing, so a FIFO cannot stall the main thread. The target keeps its mode.
Result<Json> write_through_temporary(sfs::path const& path, SharedBytes const& bytes, Options const& options)
{
    auto failed_open = [&](std::string const& why) {
        return error("failed to open file at path: " + path.string() + " with error: " + why);
    };
    auto not_regular
        = [&] { return error("failed to write file at path: " + path.string() + " with error: not a regular file"); };
    auto name = path.filename().string();
    // The checked path has its links resolved: a link met now, in any component, appeared after the
    // check and is not followed.
    UniqueFd dir(open_without_links(path.parent_path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.get() < 0)
        return failed_open(system_error(errno));
    std::string_view contents(reinterpret_cast<char const*>(bytes.data()), bytes.size());

    struct stat info { };
    if (name.empty() || name == "." || name == "..")
        return not_regular();
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failed_open(system_error(errno));
        if (!options.create && !options.create_new)
            return failed_open(system_error(ENOENT));
        // Asked for a new file, one that appears meanwhile is not replaced: the file is made in place,
        // and removed again when the write fails.
        if (options.create_new) {
            UniqueFd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (fd.get() < 0)
                return failed_open(system_error(errno));
            int code = write_all(fd.get(), contents);
            if (fd.close() != 0 && code == 0)
                code = errno;
            if (code != 0) {
                ::unlinkat(dir.get(), name.c_str(), 0);
                return error("failed to write file at path: " + path.string() + " with error: " + system_error(code));
            }
            return nullptr;
        }
        if (auto replaced = replace_file_at(dir.get(), name, contents, path.string(), 0644 & ~creation_mask());
            !replaced)
            return error("failed to write file at path: " + replaced.error());
        return nullptr;
    }
    if (options.create_new)
        return failed_open(system_error(EEXIST));
    if (S_ISLNK(info.st_mode))
        return failed_open(system_error(ELOOP));
    if (!S_ISREG(info.st_mode))
        return not_regular();
    // A file the user may not write stays as it is, though its folder would allow replacing it.
    if (::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
        return failed_open(system_error(errno));
    std::string appended;
    if (options.append) {
        auto old = read_regular(dir.get(), name);
        if (!old)
            return failed_open(old.error());
        appended = std::move(*old);
        appended.append(contents);
        contents = appended;
    }
    if (auto replaced = replace_file_at(dir.get(), name, contents, path.string(), info.st_mode & 07777); !replaced)
        return error("failed to write file at path: " + replaced.error());
    return nullptr;
}

struct PathCall {
    sfs::path path;
    Options options;
};

// What exists and mkdir read: "path", then "options"; the path checked against the caller's scopes.
Result<PathCall> read_path_call(Fs const& fs, App& app, Invocation& invocation, char const* command)
{
    Args args(command, invocation);
    auto path = args.text("path");
    if (!path)
        return error(path.error());
    auto raw_options = args.optional("options");
    if (!raw_options)
        return error(raw_options.error());
    auto options = read_options(*raw_options);
    if (!options)
        return error(args.fail("options", options.error()));
    auto checked = fs.checked_path(app, invocation, *path, options->base_dir);
    if (!checked)
        return error(checked.error());
    return PathCall { *checked, *options };
}

}

std::optional<std::string> strict_percent_decode(std::string_view text)
{
    return percent_decode_strict(text);
}

void Fs::admit(sfs::path const& path, Admit how)
{
    auto normal = normalize_for_scope(path);
    if (!normal)
        return;
    std::lock_guard guard(m_lock);
    m_admitted.emplace_back(*normal, how);
}

bool Fs::admitted(sfs::path const& normal) const
{
    std::lock_guard guard(m_lock);
    for (auto const& [path, how] : m_admitted) {
        if (normal == path)
            return true;
        if (how == Admit::File)
            continue;
        PathRule rule { path, { how == Admit::FolderTree ? "**" : "*" } };
        if (path_rule_matches(rule, normal))
            return true;
    }
    return false;
}

Result<sfs::path> Fs::checked_path(
    App& app, Invocation const& invocation, std::string const& path, std::optional<int> base_dir) const
{
    sfs::path full = path;
    if (base_dir) {
        auto base = base_directory(app, *base_dir);
        if (!base)
            return error("unknown base directory " + std::to_string(*base_dir));
        full = *base / path;
    }
    auto scope = read_scope(invocation.scope, scope_folders(app), false);
    if (!scope)
        return error(scope.error());
    auto forbidden = [&] { return error("forbidden path: " + full.string()); };
    if (path.find('\0') != std::string::npos)
        return forbidden();
    auto normal = normalize_for_scope(full);
    if (!normal || scope->paths.denies(*normal))
        return forbidden();
    if (!scope->paths.allows(*normal) && !admitted(*normal))
        return forbidden();
    return *normal;
}

namespace {

constexpr std::string_view UNSUPPORTED[] = { "open", "write" };

}

CommandTable Fs::commands() const
{
    static constexpr Command COMMANDS[] = {
        answered<&Fs::exists>("exists"),
        answered<&Fs::mkdir>("mkdir"),
        answered<&Fs::write_file>("write_file"),
    };
    return COMMANDS;
}

std::span<std::string_view const> Fs::unsupported() const
{
    return UNSUPPORTED;
}

Result<Json> Fs::exists(App& app, Invocation& invocation) const
{
    auto call = read_path_call(*this, app, invocation, "exists");
    if (!call)
        return error(call.error());
    std::error_code ec;
    return sfs::exists(call->path, ec);
}

Result<Json> Fs::mkdir(App& app, Invocation& invocation) const
{
    auto call = read_path_call(*this, app, invocation, "mkdir");
    if (!call)
        return error(call.error());
    auto const& checked = call->path;
    std::error_code ec;
    if (call->options.recursive)
        sfs::create_directories(checked, ec);
    else if (!sfs::create_directory(checked, ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    if (ec)
        return error("failed to create directory at path: " + checked.string() + " with error: " + ec.message());
    return nullptr;
}

Result<Json> Fs::write_file(App& app, Invocation& invocation) const
{
    auto const* raw = invocation.raw();
    if (!raw)
        return error("unexpected invoke body: write_file takes the file's bytes as the body");
    auto encoded = header(raw->headers, "path");
    if (!encoded)
        return error("missing file path");
    auto path = strict_percent_decode(*encoded);
    if (!path)
        return error("invalid file path: " + *encoded);
    Options options;
    if (auto text = header(raw->headers, "options")) {
        auto parsed = Json::parse(*text, nullptr, false);
        if (parsed.is_discarded())
            return error("invalid options header: not JSON");
        auto read = read_options(&parsed);
        if (!read)
            return error("invalid options header: " + read.error());
        options = *read;
    }
    auto checked = checked_path(app, invocation, *path, options.base_dir);
    if (!checked)
        return error(checked.error());
    return write_through_temporary(*checked, raw->bytes, options);
}

}
