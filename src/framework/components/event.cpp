#include "framework/components/event.h"

#include "framework/app.h"

namespace fw {

bool EventComponent::handle(App& app, std::string_view command, Invocation& invocation)
{
    auto const* args = invocation.json();
    if (!args || !args->is_object()) {
        invocation.reply.reject("invalid args for command `" + std::string(command) + "`: expected an object");
        return true;
    }
    auto text = [&](char const* key) -> std::optional<std::string> {
        auto it = args->find(key);
        if (it == args->end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto event = text("event");
    if (!event || event->empty()) {
        invocation.reply.reject("invalid args `event` for command `" + std::string(command) + "`: missing event name");
        return true;
    }
    if (command == "listen") {
        auto handler = args->find("handler");
        if (handler == args->end() || !handler->is_number_unsigned()) {
            invocation.reply.reject("invalid args `handler` for command `listen`: expected a callback id");
            return true;
        }
        invocation.reply.resolve(
            app.events().add_page_listener(invocation.caller.window_label, *event, handler->get<uint64_t>()));
    } else if (command == "unlisten") {
        auto event_id = args->find("eventId");
        if (event_id == args->end() || !event_id->is_number_unsigned()) {
            invocation.reply.reject("invalid args `eventId` for command `unlisten`: expected an id");
            return true;
        }
        app.events().remove_page_listener(event_id->get<uint64_t>(), invocation.caller.window_label);
        invocation.reply.resolve(nullptr);
    } else if (command == "emit") {
        auto payload = args->contains("payload") ? (*args)["payload"] : Json();
        app.emit(*event, payload);
        invocation.reply.resolve(nullptr);
    } else if (command == "emit_to") {
        auto target = text("target");
        if (!target) {
            invocation.reply.reject("invalid args `target` for command `emit_to`: expected a window label");
            return true;
        }
        auto payload = args->contains("payload") ? (*args)["payload"] : Json();
        app.emit_to(*target, *event, payload);
        invocation.reply.resolve(nullptr);
    } else {
        return false;
    }
    return true;
}

}
