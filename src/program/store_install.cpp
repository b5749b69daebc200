/*
 * Works out how the program was installed from the running executable's path, read through
 * /proc/self/exe. A path containing "\windowsapps\", compared ASCII case-insensitively, counts as
 * a packaged store install, and store_app_id derives an id from its folder name. A path under
 * /usr, or one whose folder the user cannot write, counts as looked after by the package manager.
 */
#include "program/store_install.h"

#include "framework/utf8.h"

#include <unistd.h>
#include <vector>

namespace lumivane {

std::string lossy_utf8(std::string_view bytes)
{
    return fw::utf8_lossy(bytes);
}

std::optional<std::string> executable_path_text()
{
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing, and that failure
    // becomes nullopt.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return lossy_utf8(path.native());
}

bool is_store_install_path(std::string_view path_text)
{
    std::string lowered(path_text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lowered.find("\\windowsapps\\") != std::string::npos;
}

bool is_store_install()
{
    auto path = executable_path_text();
    return path && is_store_install_path(*path);
}

std::optional<std::string> store_app_id(std::string_view path_text)
{
    // Both separators count, as on Windows.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop runs up to size() inclusive, so the last segment is also cut off. The check i >
    // start drops the empty segments left by doubled, leading or trailing separators.
    for (size_t i = 0; i <= path_text.size(); ++i) {
        if (i == path_text.size() || path_text[i] == '\\' || path_text[i] == '/') {
            if (i > start)
                parts.push_back(path_text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() < 2)
        return std::nullopt;
    auto folder = parts[parts.size() - 2];
    // A drive ("C:") or a relative step names no folder.
    if (folder == "." || folder == ".." || (parts.size() == 2 && folder.ends_with(':')))
        return std::nullopt;
    std::vector<std::string_view> pieces;
    start = 0;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '_') {
            pieces.push_back(folder.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() < 5)
        return std::nullopt;
    return std::string(pieces.front()) + "_" + std::string(pieces.back()) + "!Lumivane";
}

bool installed_by_package_manager(std::filesystem::path const& executable)
{
    auto normal = executable.lexically_normal();
    auto it = normal.begin();
    // Only an absolute path whose first component after "/" is "usr" matches. The ++it inside the
    // condition steps from the root to that component.
    if (it != normal.end() && *it == "/" && ++it != normal.end() && *it == "usr")
        return true;
    // Any failure of access counts as not writable, including a folder that is missing, so such an
    // executable is treated as managed.
    return ::access(normal.parent_path().c_str(), W_OK) != 0;
}

bool is_managed_install()
{
    if (is_store_install())
        return true;
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && installed_by_package_manager(path);
}

}
