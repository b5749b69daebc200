#pragma once

#include "framework/component.h"

namespace fw {

// Message, file and folder dialogs.
class Dialog final : public Component {
public:
    std::string_view name() const override { return "dialog"; }
};

}
