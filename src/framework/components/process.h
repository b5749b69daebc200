#pragma once

#include "framework/component.h"

namespace fw {

// Restart and exit of the program.
class Process final : public Component {
public:
    std::string_view name() const override { return "process"; }
};

}
