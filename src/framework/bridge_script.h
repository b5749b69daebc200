#pragma once

#include <string>

namespace fw {

inline constexpr char const* CHANNEL_FETCH_COMMAND = "plugin:__CHANNEL__|fetch";
inline constexpr char const* INTERNALS_GLOBAL = "__LUMIVANE_INTERNALS__";

// The page side of the IPC bridge: a frozen global carrying the run's invoke key.
std::string render_bridge_script(
    std::string const& platform_name, std::string const& channel_fetch_command, std::string const& invoke_key);

// Tells a page which window it lives in; put after the bridge.
std::string render_window_script(std::string const& label);

}
