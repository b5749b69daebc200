#pragma once

#include "framework/component.h"

namespace fw {

// File-system access within each window's scopes.
class Fs final : public Component {
public:
    std::string_view name() const override { return "fs"; }
};

}
