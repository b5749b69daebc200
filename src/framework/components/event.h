#pragma once

#include "framework/component.h"

namespace fw {

// The pages' side of the event bus: listen, unlisten, emit and emit_to.
class EventComponent final : public Component {
public:
    std::string_view name() const override { return "event"; }
    CommandTable commands() const override;

private:
    // Listeners live in the app's event bus, which only this component may reach.
    Result<Json> listen(App& app, Invocation& invocation);
    Result<Json> unlisten(App& app, Invocation& invocation);
};

}
