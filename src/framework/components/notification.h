#pragma once

#include "framework/component.h"

namespace fw {

// System notifications through the desktop's notification server.
class NotificationComponent final : public Component {
public:
    std::string_view name() const override { return "notification"; }
    std::vector<std::string> page_scripts() const override;
    CommandTable commands() const override;
    std::span<std::string_view const> unsupported() const override;

    // Shows a notification on behalf of the program itself. Main thread only.
    static Result<void> notify(App& app, Notification const& notification);
    // Plays a desktop sound by its freedesktop name; an error where the desktop offers none.
    // Main thread only.
    static Result<void> play_sound(App& app, std::string const& name);
};

}
