#include "framework/components/notification.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/page_scripts.h"
#include "framework/platform.h"

namespace fw {

std::vector<std::string> NotificationComponent::page_scripts() const
{
    return { std::string(page_scripts::NOTIFICATION) };
}

Result<void> NotificationComponent::notify(App& app, Notification const& notification)
{
    return platform_of(app).notify(notification);
}

Result<void> NotificationComponent::play_sound(App& app, std::string const& name)
{
    return platform_of(app).play_sound(name);
}

bool NotificationComponent::handle(App& app, std::string_view command, Invocation& invocation)
{
    if (command == "is_permission_granted") {
        // The desktop's notification server needs no grant.
        invocation.reply.resolve(true);
    } else if (command == "request_permission" || command == "permission_state" || command == "check_permissions") {
        invocation.reply.resolve("granted");
    } else if (command == "notify" || command == "show") {
        Args args(command, invocation);
        auto options = args.record<Notification>(
            "options", [](Json const& value, std::vector<std::string> const&) -> Result<Notification> {
                if (!value.is_object())
                    return error(invalid_type(value, "struct NotificationData"));
                Notification n;
                auto text = [&](char const* key, bool required) -> Result<std::optional<std::string>> {
                    auto it = value.find(key);
                    if (it == value.end() || it->is_null()) {
                        if (required)
                            return error(std::string("missing field `") + key + "`");
                        return std::optional<std::string> {};
                    }
                    if (!it->is_string())
                        return error(invalid_type(*it, "a string"));
                    return std::optional<std::string>(it->get<std::string>());
                };
                auto title = text("title", true);
                if (!title)
                    return error(title.error());
                n.title = **title;
                for (auto [key, out] : { std::pair { "body", &n.body } }) {
                    auto v = text(key, false);
                    if (!v)
                        return error(v.error());
                    *out = v->value_or("");
                }
                auto sound = text("sound", false);
                if (!sound)
                    return error(sound.error());
                n.sound = *sound;
                auto icon = text("icon", false);
                if (!icon)
                    return error(icon.error());
                n.icon = *icon;
                return n;
            });
        if (!options)
            return invocation.reply.reject(options.error()), true;
        if (auto shown = platform_of(app).notify(*options); !shown)
            return invocation.reply.reject(shown.error()), true;
        invocation.reply.resolve(nullptr);
    } else if (command == "batch" || command == "cancel" || command == "create_channel" || command == "delete_channel"
        || command == "get_active" || command == "get_pending" || command == "list_channels"
        || command == "register_action_types" || command == "register_listener" || command == "remove_active") {
        invocation.reply.reject("notification " + std::string(command) + " is not supported by this host");
    } else {
        return false;
    }
    return true;
}

}
