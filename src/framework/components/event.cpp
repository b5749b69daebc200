/*
 * Handles the pages' event commands. Every command first reads an argument object with a non-empty
 * "event" string through read_event_args. emit and emit_to pass the event and payload to the App.
 * listen and unlisten register and remove listeners in the app's event bus, keyed by the calling
 * window's label.
 */
#include "framework/components/event.h"

#include "framework/app.h"

namespace fw {

namespace {

// What every event command reads first: an arguments object that names an event.
struct EventArgs {
    Json const& args;
    std::string event;

    // Returns nothing for an absent key or a non-string value, and callers decide which of these
    // is an error.
    std::optional<std::string> text(char const* key) const
    {
        auto it = args.find(key);
        if (it == args.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    }
    // A missing payload becomes JSON null, and an explicit null stays null, so listeners cannot
    // tell the two apart.
    Json payload() const { return args.contains("payload") ? args["payload"] : Json(); }
};

Result<EventArgs> read_event_args(Invocation& invocation, std::string_view command)
{
    auto const* args = invocation.json();
    // The messages name the command, so one helper serves all four commands.
    if (!args || !args->is_object())
        return error("invalid args for command `" + std::string(command) + "`: expected an object");
    EventArgs read { *args, {} };
    auto event = read.text("event");
    // An empty string is refused just like a missing or non-string name.
    if (!event || event->empty())
        return error("invalid args `event` for command `" + std::string(command) + "`: missing event name");
    read.event = std::move(*event);
    return read;
}

Result<Json> emit(App& app, Invocation& invocation)
{
    auto read = read_event_args(invocation, "emit");
    if (!read)
        return error(read.error());
    app.emit(read->event, read->payload());
    return nullptr;
}

Result<Json> emit_to(App& app, Invocation& invocation)
{
    auto read = read_event_args(invocation, "emit_to");
    if (!read)
        return error(read.error());
    auto target = read->text("target");
    // Any string is accepted as a target here, including an empty one, and the App resolves it.
    if (!target)
        return error("invalid args `target` for command `emit_to`: expected a window label");
    app.emit_to(*target, read->event, read->payload());
    return nullptr;
}

}

CommandTable EventComponent::commands() const
{
    static constexpr Command COMMANDS[] = {
        answered<&EventComponent::listen>("listen"),
        answered<&EventComponent::unlisten>("unlisten"),
        answered("emit", emit),
        answered("emit_to", emit_to),
    };
    return COMMANDS;
}

Result<Json> EventComponent::listen(App& app, Invocation& invocation)
{
    auto read = read_event_args(invocation, "listen");
    if (!read)
        return error(read.error());
    auto handler = read->args.find("handler");
    // Only unsigned JSON integers count: 3 is accepted, while -1, 3.5 and "3" are refused.
    if (handler == read->args.end() || !handler->is_number_unsigned())
        return error("invalid args `handler` for command `listen`: expected a callback id");
    // The listener is tied to the calling window's label, and the reply is whatever
    // add_page_listener returns.
    return app.events().add_page_listener(invocation.caller.window_label, read->event, handler->get<uint64_t>());
}

Result<Json> EventComponent::unlisten(App& app, Invocation& invocation)
{
    auto read = read_event_args(invocation, "unlisten");
    if (!read)
        return error(read.error());
    auto event_id = read->args.find("eventId");
    if (event_id == read->args.end() || !event_id->is_number_unsigned())
        return error("invalid args `eventId` for command `unlisten`: expected an id");
    // The caller's window label is passed along with the id. The reply is null whether or not a
    // listener was removed.
    app.events().remove_page_listener(event_id->get<uint64_t>(), invocation.caller.window_label);
    return nullptr;
}

}
