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

// JSON calls travel through a function the platform puts on the global of the top frame of the
// program's pages alone (and of no subframe) before any script runs: post(text, done), where done
// is called with (true, answers) or (false, a refusal of the whole message). The bridge takes it for
// itself. Each message is a single text of fields (see read_ipc_message): the key first, then the
// calls the page made in one turn of its event loop, each as the bridge writes it (see
// read_ipc_call); the key alone leaves the host a message to answer calls that finish later with.
// The host answers a message with the answers ready, one line each (see append_ipc_answer), or with
// an empty text. Without the function, and always for raw bytes, calls go over fetch to the ipc:
// scheme.
inline constexpr char const* IPC_POST_GLOBAL = "__LUMIVANE_POST__";

// The fields of a message of JSON calls, "<length in UTF-16 units> <text>" one after the other, here in
// UTF-8; nothing when the text is not such a sequence or holds no field.
std::optional<std::vector<std::string_view>> read_ipc_message(std::string_view text);

// The same fields taken one at a time, with nothing built beside the text: a message may hold
// millions of calls.
class IpcFieldReader {
public:
    explicit IpcFieldReader(std::string_view text)
        : m_rest(text)
    {
    }
    // The next field; nothing at the end, or when the rest is not a field (then failed() holds).
    std::optional<std::string_view> next();
    bool failed() const { return m_failed; }

private:
    std::string_view m_rest;
    bool m_failed { false };
};

// One call as the bridge writes it: "<id> <length of cmd in UTF-16 units> <cmd><JSON
// text>", here in UTF-8.
struct IpcCall {
    std::string_view id; // 1 to 15 decimal digits
    std::string_view command;
    std::string_view body;
};
std::optional<IpcCall> read_ipc_call(std::string_view text);

// The key of a message of JSON calls whose every call can be read as read_ipc_call reads it;
// nothing otherwise. Walk the calls with an IpcFieldReader after the key.
std::optional<std::string_view> check_ipc_message(std::string_view text);

// Adds a call's answer to the reply text: "<id> 1<JSON>" (resolve) or "<id> 0<JSON>"
// (reject), lines joined by "\n". JSON as the host writes it holds no raw line break.
void append_ipc_answer(std::string& text, std::string_view id, bool ok, std::string_view json);

// Tells a page which window it lives in; put after the bridge.
std::string render_window_script(std::string const& label);

}
