#pragma once

// The page of a headless window: it loads its URL through the asset protocol, calls commands and
// receives events the way a real page does.

#include "framework/json.h"
#include "framework/platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace headless {

using fw::Json;

struct CallOptions {
    std::optional<std::string> key {}; // default: the key the bridge script carries
    std::optional<std::string> origin {}; // default: the program's own origin
    bool top_frame { true };
    std::map<std::string, std::string> headers {};
    // invoke_bytes only: the body's type (default: raw bytes).
    std::optional<std::string> content_type {};
};

// A call in flight; done once the host answered.
struct PendingCall {
    std::optional<fw::IpcAnswer> answer;
    bool done() const { return answer.has_value(); }
    bool ok() const { return answer && answer->ok; }
    Json value() const { return answer ? Json::parse(answer->json, nullptr, false) : Json(); }
};

struct ReceivedEvent {
    std::string event;
    Json payload;
};

class Platform;

// What a page of a window does: loads its URL through the asset protocol, calls commands,
// listens for events.
class FakePage {
public:
    FakePage(Platform& platform, std::string label);

    std::string const& label() const { return m_label; }
    fw::AssetResponse const& document() const { return m_document; }
    std::vector<std::string> const& init_scripts() const { return m_init_scripts; }
    // The invoke key found in the bridge script (empty when there is none).
    std::string bridge_key() const;

    fw::AssetResponse fetch(std::string const& path) const;
    std::shared_ptr<PendingCall> invoke(
        std::string const& command, Json args = Json::object(), CallOptions options = {});
    std::shared_ptr<PendingCall> invoke_bytes(std::string const& command, fw::Bytes body, CallOptions options = {});
    // Registers a handler the way the page's listen() does; returns the call.
    std::shared_ptr<PendingCall> listen(std::string const& event);
    std::vector<ReceivedEvent> const& events() const { return m_events; }
    // Loads the page again, as the reload key or the crash screen's Reload does: a new document
    // whose handler ids start again at 1.
    void reload();
    std::vector<std::string> const& evaluated() const { return m_evaluated; }

private:
    friend class Platform;
    void load(std::string const& url, fw::WebviewSetup const& setup);
    void evaluate(std::string const& script);
    std::shared_ptr<PendingCall> send(fw::IpcMessage message);
    // A call as the page's bridge sends it.
    fw::IpcMessage message(std::string const& command, fw::Bytes body, CallOptions options) const;

    Platform& m_platform;
    std::string m_label;
    fw::AssetResponse m_document;
    std::vector<std::string> m_init_scripts;
    std::vector<ReceivedEvent> m_events;
    std::vector<std::string> m_evaluated;
    std::string m_url;
    std::map<uint64_t, std::string> m_handlers;
    uint64_t m_next_handler { 1 };
};

}
