#pragma once

// How the engine draws a window's page on this machine.

#include "framework/paths.h"

#include <filesystem>

namespace gtk {

// Where the kernel puts the GPUs' device nodes; a "renderD<n>" node is one a program may draw with.
inline constexpr char const* DRI_DEVICES = "/dev/dri";

// Whether GL on this machine can only run on the CPU: no render node under dri_devices, or
// LIBGL_ALWAYS_SOFTWARE set to a true value ("1", "true", "y", "yes", as the GL library reads it).
[[nodiscard]] bool gl_is_software_only(fw::EnvLookup const& env, std::filesystem::path const& dri_devices);

// Whether a window's page is drawn with the engine's composited mode: where GL runs on the CPU that
// mode costs start-up time and memory for the same pixels, but only it blends transparent pixels
// with the desktop.
[[nodiscard]] bool draws_composited(bool transparent, bool software_gl);

}
