#pragma once

#include <string>
#include <string_view>

namespace fw {

inline constexpr char const* CHANNEL_FETCH_COMMAND = "plugin:__CHANNEL__|fetch";
inline constexpr char const* INTERNALS_GLOBAL = "__LUMIVANE_INTERNALS__";

// The page side of the IPC bridge: a frozen global carrying the run's invoke key.
std::string render_bridge_script(
    std::string const& platform_name, std::string const& channel_fetch_command, std::string const& invoke_key);

// JSON calls travel as script messages to a handler that exists only in the host's own script
// world, where the relay script is the only code: it is injected into the top frame of the
// program's pages alone, so whatever reaches the handler comes from such a frame. The page's
// bridge hands calls to the relay, and the relay hands answers back, through synchronous DOM
// events. Raw bytes keep going over fetch to the ipc: scheme.
inline constexpr char const* IPC_MESSAGE_HANDLER = "lumivane";
inline constexpr char const* IPC_SCRIPT_WORLD = "lumivane-ipc";
inline constexpr char const* IPC_REQUEST_EVENT = "lumivane:ipc-request";
inline constexpr char const* IPC_REPLY_EVENT = "lumivane:ipc-reply";

// The relay of the host's script world; the message it posts is [key, command, JSON text].
std::string render_ipc_relay_script(std::string const& invoke_key);

// What the handler answers the relay: "1" and the reply's JSON, or "0" and the rejection's.
std::string ipc_reply_text(bool ok, std::string_view json);

// Tells a page which window it lives in; put after the bridge.
std::string render_window_script(std::string const& label);

}
