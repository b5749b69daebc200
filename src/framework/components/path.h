#pragma once

// The path component: path arithmetic and the base folders, as pages ask for them.

#include "framework/component.h"

namespace fw {

class PathCommands final : public Component {
public:
    std::string_view name() const override { return "path"; }
    CommandTable commands() const override;
};

}
