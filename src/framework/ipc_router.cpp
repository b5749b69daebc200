/*
 * Takes an IPC message from a page, checks it, turns it into an Invocation and routes it. Top
 * frame, invoke key, body size and JSON validity are checked in that order, and those refusals
 * answer directly. Once a Reply wraps the answer callback, every outcome goes through it: the
 * channel command, an unreadable name or a failed permission check rejects; otherwise the
 * program's handler or the components are tried.
 */
#include "framework/app_host.h"

#include "framework/bridge_script.h"
#include "framework/json_body.h"

namespace fw {

namespace {

// A length mismatch sets diff, and each byte pair over the shorter length is XORed in: "abc"
// against "abd" gives 'c' ^ 'd' = 7 and fails.
bool same_key(std::string const& a, std::string const& b)
{
    // Compare without an early exit so the time taken says nothing about the key.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}

void App::Host::on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer)
{
    auto refuse = [&](std::string const& text) { answer(IpcAnswer { false, Json(text).dump() }); };
    if (!message.top_frame)
        return refuse("IPC calls are only accepted from the top frame");
    // An empty key is refused even when the app's own key is empty.
    if (message.invoke_key.empty() || !same_key(message.invoke_key, m_app.m_invoke_key))
        return refuse("invalid invoke key");
    if (message.body.size() > MAX_IPC_BODY)
        return refuse("IPC body too large");

    Invocation invocation;
    invocation.command = message.command;
    invocation.caller = std::move(message.caller);
    // Only a JSON content type is read as JSON; any other body passes on as raw bytes with its
    // headers.
    if (message.content_type.starts_with("application/json")) {
        // Checked now, built when the command reads it.
        auto checked = check_json_body(
            std::string_view(reinterpret_cast<char const*>(message.body.data()), message.body.size()));
        if (!checked)
            return refuse(checked.error());
        invocation.payload = CheckedJson { std::move(message.body) };
    } else {
        invocation.payload = RawBody { std::move(message.body), std::move(message.headers) };
    }
    // Serialising with replace turns invalid UTF-8 in strings into a replacement character instead
    // of throwing.
    invocation.reply = Reply([answer = std::move(answer)](bool ok, Json value) {
        answer(IpcAnswer { ok, value.dump(-1, ' ', false, Json::error_handler_t::replace) });
    });

    auto const& command = invocation.command;
    if (command == CHANNEL_FETCH_COMMAND) {
        // No response of this host is ever split into channels.
        invocation.reply.reject("channel not found");
        return;
    }
    auto name = read_command_name(command);
    if (!name) {
        invocation.reply.reject("Command " + command + " not found");
        return;
    }
    auto allowed = check_command(m_app.m_context.permissions, invocation.caller, *name);
    if (!allowed) {
        invocation.reply.reject(allowed.error());
        return;
    }
    invocation.scope = std::move(*allowed);
    if (!name->of_component) {
        // A missing handler, or one that returns false, leaves the command unknown.
        if (!m_app.m_invoke_handler || !m_app.m_invoke_handler(m_app, invocation))
            invocation.reply.reject("Command " + command + " not found");
        return;
    }
    // A component that returns false lets the search go on to the next one of the same name.
    for (auto& component : m_app.m_components) {
        if (component->name() == name->component && component->handle(m_app, name->command, invocation))
            return;
    }
    invocation.reply.reject("Command " + command + " not found");
}

}
