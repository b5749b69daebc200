#pragma once

#include "framework/component.h"

namespace fw {

// The pages' side of the event bus: listen, unlisten, emit and emit_to.
class EventComponent final : public Component {
public:
    std::string_view name() const override { return "event"; }
    bool handle(App& app, std::string_view command, Invocation& invocation) override;
};

}
