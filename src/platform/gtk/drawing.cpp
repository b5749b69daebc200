/*
 * Decides whether GL here runs only on the CPU, from an environment override or the lack of a
 * render node, and whether a window's page is then drawn composited.
 */
#include "platform/gtk/drawing.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace gtk {
namespace {

bool names_true(std::string value)
{
    // Case is ignored, so "TRUE" and "Yes" count as true.
    std::ranges::transform(value, value.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return value == "1" || value == "true" || value == "y" || value == "yes";
}

bool has_render_node(std::filesystem::path const& dri_devices)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(dri_devices, error);
    // An unreadable folder is as good as none: nothing there can be opened to draw with.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        if (entries->path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

}

bool gl_is_software_only(fw::EnvLookup const& env, std::filesystem::path const& dri_devices)
{
    if (auto forced = env("LIBGL_ALWAYS_SOFTWARE"); forced && names_true(*forced))
        return true;
    return !has_render_node(dri_devices);
}

bool draws_composited(bool transparent, bool software_gl)
{
    // A transparent window is composited even with software GL; an opaque one only when GL has
    // hardware.
    return transparent || !software_gl;
}

}
