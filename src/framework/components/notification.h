#pragma once

#include "framework/component.h"

namespace fw {

// System notifications through the desktop's notification server.
class NotificationComponent final : public Component {
public:
    std::string_view name() const override { return "notification"; }
    std::vector<std::string> page_scripts() const override;
    bool handle(App& app, std::string_view command, Invocation& invocation) override;
};

}
