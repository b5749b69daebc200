#include "framework/components/notification.h"

#include "framework/app.h"
#include "framework/args.h"

namespace fw {

namespace {

// Stands in for the page's Notification: its permission reads "denied" until the page asks
// through requestPermission; constructing one sends it through the component.
constexpr char const* PAGE_SCRIPT = R"JS((function () {
  var internals = window.__LUMIVANE_INTERNALS__;
  if (!internals) return;
  var permission = "denied";
  function HostNotification(title, options) {
    options = options || {};
    this.title = String(title);
    this.body = options.body === undefined ? "" : String(options.body);
    var sent = { title: this.title, body: this.body };
    if (options.icon !== undefined) sent.icon = String(options.icon);
    if (options.sound !== undefined) sent.sound = String(options.sound);
    internals.invoke("plugin:notification|notify", { options: sent }).catch(function (e) { console.error(e); });
  }
  HostNotification.prototype.close = function () {};
  HostNotification.requestPermission = function (callback) {
    return internals.invoke("plugin:notification|request_permission").then(function (state) {
      permission = state === "granted" ? "granted" : state === "default" ? "default" : "denied";
      if (typeof callback === "function") callback(permission);
      return permission;
    });
  };
  Object.defineProperty(HostNotification, "permission", {
    get: function () { return permission; }, enumerable: true, configurable: false
  });
  Object.defineProperty(window, "Notification", { value: HostNotification, writable: true, configurable: true });
})();
)JS";

}

std::vector<std::string> NotificationComponent::page_scripts() const
{
    return { PAGE_SCRIPT };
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
        if (auto shown = app.platform().notify(*options); !shown)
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
