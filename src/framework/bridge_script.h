#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The relay of the host's script world. It posts the calls the page made in one turn of its event
// loop as one message: a single text of fields (see read_ipc_message), the key first, then each
// call as the bridge wrote it (see read_ipc_call); the key alone leaves the host a message to answer
// calls that finish later with. The host answers a message with the answers ready, one line each
// (see append_ipc_answer), or with an empty text. One text travels faster than an array.
std::string render_ipc_relay_script(std::string const& invoke_key);

// The fields of a relay's message, "<length in UTF-16 units> <text>" one after the other, here in
// UTF-8; nothing when the text is not such a sequence or holds no field.
std::optional<std::vector<std::string_view>> read_ipc_message(std::string_view text);

// One call as the bridge hands it to the relay: "<id> <length of cmd in UTF-16 units> <cmd><JSON
// text>", here in UTF-8.
struct IpcCall {
    std::string_view id; // 1 to 15 decimal digits
    std::string_view command;
    std::string_view body;
};
std::optional<IpcCall> read_ipc_call(std::string_view text);

// Adds a call's answer to the handler's reply text: "<id> 1<JSON>" (resolve) or "<id> 0<JSON>"
// (reject), lines joined by "\n". JSON as the host writes it holds no raw line break.
void append_ipc_answer(std::string& text, std::string_view id, bool ok, std::string_view json);

// Tells a page which window it lives in; put after the bridge.
std::string render_window_script(std::string const& label);

}
