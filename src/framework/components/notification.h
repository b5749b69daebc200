#pragma once

#include "framework/component.h"

namespace fw {

// System notifications.
class NotificationComponent final : public Component {
public:
    std::string_view name() const override { return "notification"; }
};

}
