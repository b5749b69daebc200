/*
 * Implements the backend's desktop queries: opening a path or URI with the user's default
 * application, and reporting preferred languages and user folders from the process environment.
 */
#include "framework/languages.h"
#include "framework/paths.h"
#include "platform/gtk/backend.h"

namespace gtk {

fw::Result<void> Backend::open_external(fw::OpenTarget const& target)
{
    std::string uri = target.text;
    // A path is first made into a file URI because the default-handler lookup takes URIs only; a
    // relative path fails the conversion and is reported with GLib's message.
    if (target.kind == fw::OpenTarget::Kind::Path) {
        GError* raw_error = nullptr;
        GCharPtr file_uri(g_filename_to_uri(target.text.c_str(), nullptr, &raw_error));
        GErrorPtr error(raw_error);
        if (!file_uri)
            return fw::error(error ? error->message : "invalid path");
        uri = file_uri.get();
    }
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        // Without a GError, the message names the target's own text, not the converted URI.
        return fw::error(error ? error->message : "no application opens " + target.text);
    }
    return {};
}

std::vector<std::string> Backend::preferred_languages() const
{
    return fw::languages_from_env(fw::process_env);
}

std::optional<std::filesystem::path> Backend::user_dir(fw::UserDir dir) const
{
    return fw::xdg_user_dir(dir);
}

}
