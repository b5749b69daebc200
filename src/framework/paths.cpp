/*
 * Works out XDG base folders and the user's special folders from an environment lookup that
 * callers can replace, process_env by default. Base folders take an absolute variable, else a
 * fixed path below HOME, with /tmp ending the Temp chain. Special folders start from their usual
 * name below home, take a parsable entry of user-dirs.dirs in the config folder, and are dropped
 * when they are home or hold it, also after symlinks are resolved.
 */
#include "framework/paths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fw {

std::optional<std::string> process_env(char const* name)
{
    char const* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

namespace {

// Unset, empty and relative values all count as absent, so XDG_CACHE_HOME=cache falls back to
// $HOME/.cache.
std::optional<std::filesystem::path> absolute_env(EnvLookup const& env, char const* name)
{
    auto value = env(name);
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

// Reads one entry of user-dirs.dirs, e.g. XDG_DOWNLOAD_DIR="$HOME/Downloads".
std::optional<std::filesystem::path> user_dirs_entry(
    std::filesystem::path const& config, std::filesystem::path const& home, std::string const& key)
{
    // A missing file reads no lines. Only the first line for the key counts: an unquoted value, or
    // one neither $HOME-based nor absolute, yields nothing and the caller keeps its fallback.
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with(key + "="))
            continue;
        auto value = line.substr(key.size() + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            return home / std::filesystem::path(value.substr(5)).relative_path();
        if (!value.empty() && value[0] == '/')
            return std::filesystem::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

std::filesystem::path without_trailing_separator(std::filesystem::path path)
{
    // lexically_normal keeps a trailing slash as an empty last element; dropping it turns
    // "/home/u/Music/" into "/home/u/Music", while "/" stays "/".
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    return path;
}

bool lies_within(std::filesystem::path const& outer, std::filesystem::path const& inner)
{
    auto o = without_trailing_separator(outer);
    auto i = without_trailing_separator(inner);
    // A component-wise prefix test: "/home" lies within "/home/u", but "/home/u" does not lie
    // within "/home/user", as the components u and user differ.
    return std::mismatch(o.begin(), o.end(), i.begin(), i.end()).first == o.end();
}

// xdg-user-dirs points a special folder that was removed at "$HOME/": a folder that is home or
// holds it would let a scope such as "$DESKTOP/**" admit all of home, so it counts as absent.
// Symlinks count too, as the scope checks resolve them.
bool holds_home(std::filesystem::path const& folder, std::filesystem::path const& home)
{
    if (lies_within(folder, home))
        return true;
    std::error_code folder_error;
    std::error_code home_error;
    auto real_folder = std::filesystem::weakly_canonical(folder, folder_error);
    auto real_home = std::filesystem::weakly_canonical(home, home_error);
    // An error resolving either path counts as holding home, so the folder is refused rather than
    // kept.
    return folder_error || home_error || lies_within(real_folder, real_home);
}

}

std::optional<std::filesystem::path> xdg_user_dir(UserDir dir, EnvLookup const& env)
{
    auto home = absolute_env(env, "HOME");
    auto below_home = [&](char const* rest) -> std::optional<std::filesystem::path> {
        if (!home)
            return std::nullopt;
        return *home / rest;
    };
    auto config = absolute_env(env, "XDG_CONFIG_HOME");
    if (!config)
        config = below_home(".config");
    auto user_folder = [&](char const* key, char const* fallback) -> std::optional<std::filesystem::path> {
        if (!home)
            return std::nullopt;
        std::filesystem::path folder = *home / fallback;
        if (config)
            if (auto entry = user_dirs_entry(*config, *home, key))
                folder = *entry;
        // The fallback name is checked too, so a Downloads symlink that points at home is refused
        // as well.
        if (holds_home(folder, *home))
            return std::nullopt;
        return without_trailing_separator(folder);
    };
    switch (dir) {
    case UserDir::Home:
        return home;
    case UserDir::Config:
        return config;
    case UserDir::Cache:
        if (auto v = absolute_env(env, "XDG_CACHE_HOME"))
            return v;
        return below_home(".cache");
    case UserDir::Data:
        if (auto v = absolute_env(env, "XDG_DATA_HOME"))
            return v;
        return below_home(".local/share");
    case UserDir::Runtime:
        return absolute_env(env, "XDG_RUNTIME_DIR");
    case UserDir::Temp:
        if (auto v = absolute_env(env, "TMPDIR"))
            return v;
        return std::filesystem::path("/tmp");
    case UserDir::Download:
        return user_folder("XDG_DOWNLOAD_DIR", "Downloads");
    case UserDir::Document:
        return user_folder("XDG_DOCUMENTS_DIR", "Documents");
    case UserDir::Desktop:
        return user_folder("XDG_DESKTOP_DIR", "Desktop");
    case UserDir::Picture:
        return user_folder("XDG_PICTURES_DIR", "Pictures");
    case UserDir::Audio:
        return user_folder("XDG_MUSIC_DIR", "Music");
    case UserDir::Video:
        return user_folder("XDG_VIDEOS_DIR", "Videos");
    case UserDir::Public:
        return user_folder("XDG_PUBLICSHARE_DIR", "Public");
    case UserDir::Template:
        return user_folder("XDG_TEMPLATES_DIR", "Templates");
    }
    return std::nullopt;
}

}
