/*
 * Serves notification commands for pages and shows notifications for the program itself. Every
 * call ends in the platform's notify or play_sound, reached through platform_of(app). The four
 * permission commands answer as granted without asking anything. notify and show share notify_as,
 * which turns the page's "options" object into a Notification before handing it on. The names in
 * UNSUPPORTED are what unsupported() reports; they have no handler here.
 */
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

namespace {

// notify and show differ only in the command name given to Args, which labels the errors it
// reports.
Result<Json> notify_as(App& app, Invocation& invocation, std::string_view command)
{
    Args args(command, invocation);
    auto options = args.record<Notification>(
        "options", [](Json const& value, std::vector<std::string> const&) -> Result<Notification> {
            if (!value.is_object())
                return error(invalid_type(value, "struct NotificationData"));
            Notification n;
            // Reads one key. An absent or null key yields no value, or the error "missing field
            // `title`" when the key is required. Any non-string value fails the whole call with
            // invalid_type.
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
            // The body becomes an empty string when absent, while sound and icon below keep no
            // value. Example: {"title":"Hi","icon":null} gives title "Hi", body "", and neither
            // sound nor icon.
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
        return error(options.error());
    if (auto shown = platform_of(app).notify(*options); !shown)
        return error(shown.error());
    // A successful call answers the page with JSON null.
    return nullptr;
}

constexpr Command COMMANDS[] = {
    // The desktop's notification server needs no grant.
    answered("is_permission_granted", [](App&, Invocation&) -> Result<Json> { return true; }),
    answered("request_permission", [](App&, Invocation&) -> Result<Json> { return "granted"; }),
    answered("permission_state", [](App&, Invocation&) -> Result<Json> { return "granted"; }),
    answered("check_permissions", [](App&, Invocation&) -> Result<Json> { return "granted"; }),
    answered("notify", [](App& app, Invocation& invocation) { return notify_as(app, invocation, "notify"); }),
    answered("show", [](App& app, Invocation& invocation) { return notify_as(app, invocation, "show"); }),
};

constexpr std::string_view UNSUPPORTED[] = { "batch", "cancel", "create_channel", "delete_channel", "get_active",
    "get_pending", "list_channels", "register_action_types", "register_listener", "remove_active" };

}

CommandTable NotificationComponent::commands() const
{
    return COMMANDS;
}

std::span<std::string_view const> NotificationComponent::unsupported() const
{
    return UNSUPPORTED;
}

}
