/*
 * Simulates the page inside a headless window. Loading fetches the document through the host's
 * asset handler. Calls become IPC messages that the host answers through a callback. Scripts the
 * host evaluates are parsed for event callbacks. listen records each handler id, and only
 * callbacks for a recorded id become events. reload clears the ids and starts the numbering again
 * at 1.
 */
#include "platform/headless/headless.h"

#include "framework/bridge_script.h"
#include <regex>

namespace headless {

FakePage::FakePage(Platform& platform, std::string label)
    : m_platform(platform)
    , m_label(std::move(label))
{
}

void FakePage::load(std::string const& url, fw::WebviewSetup const& setup)
{
    m_init_scripts = setup.init_scripts;
    // A relative URL gets a leading slash, so "index.html" becomes "/index.html".
    m_url = url.starts_with("/") ? url : "/" + url;
    reload();
}

void FakePage::reload()
{
    m_handlers.clear();
    m_next_handler = 1;
    // The host hears of the commit before the new document is fetched.
    if (m_platform.m_host)
        m_platform.m_host->on_page_committed(m_label);
    m_document = fetch(m_url);
}

fw::AssetResponse FakePage::fetch(std::string const& path) const
{
    // Without a host, a bare 500 response is returned instead of a call.
    if (!m_platform.m_host)
        return fw::AssetResponse { 500, "text/plain", {}, {} };
    return m_platform.m_host->on_asset_request(m_label, path);
}

std::string FakePage::bridge_key() const
{
    // Uses the first init script that holds `var KEY = "..."`. Returns empty when no script does.
    static std::regex const key_pattern(R"re(var KEY = "([^"]*)";)re");
    for (auto const& script : m_init_scripts) {
        std::smatch match;
        if (std::regex_search(script, match, key_pattern))
            return match[1];
    }
    return {};
}

std::shared_ptr<PendingCall> FakePage::send(fw::IpcMessage message)
{
    auto call = std::make_shared<PendingCall>();
    if (!m_platform.m_host) {
        // Without a host, the call completes at once as failed.
        call->answer = fw::IpcAnswer { false, "\"no host\"" };
        return call;
    }
    Platform* platform = &m_platform;
    // The call is shared with the callback, so the answer lands even if the caller has dropped its
    // pointer.
    m_platform.m_host->on_ipc(std::move(message), [call, platform](fw::IpcAnswer answer) {
        // Answers reach the page on the main thread, as in a real webview.
        if (platform->on_main_thread())
            call->answer = std::move(answer);
        else
            platform->post([call, answer = std::move(answer)] { call->answer = answer; });
    });
    return call;
}

std::shared_ptr<PendingCall> FakePage::invoke(std::string const& command, Json args, CallOptions options)
{
    auto text = args.dump();
    // invoke always sends JSON and overrides any content_type given.
    options.content_type = "application/json";
    return send(message(command, fw::Bytes(text.begin(), text.end()), std::move(options)));
}

std::shared_ptr<PendingCall> FakePage::invoke_bytes(std::string const& command, fw::Bytes body, CallOptions options)
{
    return send(message(command, std::move(body), std::move(options)));
}

fw::IpcMessage FakePage::message(std::string const& command, fw::Bytes body, CallOptions options) const
{
    fw::IpcMessage message;
    message.caller = fw::Caller::of_page(m_label, options.origin.value_or(fw::APP_ORIGIN));
    message.top_frame = options.top_frame;
    message.invoke_key = options.key.value_or(bridge_key());
    message.command = command;
    message.content_type = options.content_type.value_or("application/octet-stream");
    message.headers = std::move(options.headers);
    message.body = std::move(body);
    return message;
}

std::shared_ptr<PendingCall> FakePage::listen(std::string const& event)
{
    // Ids come from the counter, so repeated listens on one event get different ids.
    auto handler = m_next_handler++;
    m_handlers[handler] = event;
    return invoke("plugin:event|listen", { { "event", event }, { "handler", handler } });
}

void FakePage::evaluate(std::string const& script)
{
    m_evaluated.push_back(script);
    // Events arrive as runCallback(<handler>, {event, id, payload}).
    std::string const marker = std::string("window.") + fw::INTERNALS_GLOBAL + ".runCallback(";
    if (!script.starts_with(marker) || !script.ends_with(");"))
        return;
    // Strips the marker and the trailing ");". `runCallback(3, {"event":"x"});` leaves `3,
    // {"event":"x"}`.
    auto rest = script.substr(marker.size(), script.size() - marker.size() - 2);
    auto comma = rest.find(", ");
    if (comma == std::string::npos)
        return;
    auto handler = std::stoull(rest.substr(0, comma));
    if (!m_handlers.contains(handler))
        return;
    // Parsing does not throw. Text that is not JSON is discarded and records nothing.
    auto message = Json::parse(rest.substr(comma + 2), nullptr, false);
    if (message.is_discarded())
        return;
    // A missing field becomes an empty name or a null payload.
    m_events.push_back(ReceivedEvent { message.value("event", ""), message.value("payload", Json()) });
}

}
