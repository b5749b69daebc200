#pragma once

#include "framework/component.h"

namespace fw {

// Links of the program's URL schemes.
class DeepLink final : public Component {
public:
    std::string_view name() const override { return "deep-link"; }
};

}
