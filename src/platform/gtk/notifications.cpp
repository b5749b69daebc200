/*
 * Shows a desktop notification through libnotify, initialising the library on first use and
 * recording that in m_notify_ready, which the destructor reads to uninitialise it. The
 * notification object is adopted so every return releases it.
 */
#include "platform/gtk/backend.h"

#include <libnotify/notify.h>

namespace gtk {

fw::Result<void> Backend::notify(fw::Notification const& notification)
{
    if (!m_notify_ready) {
        if (!notify_init("Lumivane"))
            return fw::error("the notification service is not available");
        m_notify_ready = true;
    }
    auto* raw = notify_notification_new(notification.title.c_str(), notification.body.c_str(),
        notification.icon ? notification.icon->c_str() : nullptr);
    auto shown = GObjectPtr<NotifyNotification>::adopt(raw);
    if (notification.sound)
        notify_notification_set_hint_string(shown.get(), "sound-name", notification.sound->c_str());
    GError* raw_error = nullptr;
    if (!notify_notification_show(shown.get(), &raw_error)) {
        GErrorPtr error(raw_error);
        // A failure that leaves no GError still yields a message.
        return fw::error(error ? error->message : "the notification could not be shown");
    }
    return {};
}

}
