#pragma once

#include "framework/component.h"

namespace fw {

// Update checks and installation from the release manifest.
class Updater final : public Component {
public:
    std::string_view name() const override { return "updater"; }
    bool handle(App& app, std::string_view command, Invocation& invocation) override;
};

}
