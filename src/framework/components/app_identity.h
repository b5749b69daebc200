#pragma once

// The app component: the application's identity (name, version, identifier) as pages ask for it.

#include "framework/component.h"

namespace fw {

// The version of this framework, answered by the app component.
inline constexpr char const* FRAMEWORK_VERSION = "1.0.0";

class AppCommands final : public Component {
public:
    std::string_view name() const override { return "app"; }
    CommandTable commands() const override;
    std::span<std::string_view const> unsupported() const override;
};

}
