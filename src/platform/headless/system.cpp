/*
 * Records system requests (notifications, sounds, opened targets) in lists that tests read back.
 * notify and open_external fail with the scripted error text instead when one is set.
 */
#include "platform/headless/headless.h"

#include "framework/paths.h"

namespace headless {

std::optional<fw::Monitor> Platform::primary_monitor() const
{
    // The first monitor counts as primary; an empty list gives none.
    if (m_monitors.empty())
        return std::nullopt;
    return m_monitors.front();
}

fw::Result<void> Platform::notify(fw::Notification const& notification)
{
    // A failed notification is not recorded.
    if (m_notify_error)
        return fw::error(*m_notify_error);
    m_notifications.push_back(notification);
    return {};
}

fw::Result<void> Platform::play_sound(std::string const& name)
{
    m_sounds.push_back(name);
    return {};
}

fw::Result<void> Platform::open_external(fw::OpenTarget const& target)
{
    if (m_open_error)
        return fw::error(*m_open_error);
    m_opened.push_back(target);
    return {};
}

std::vector<std::string> Platform::opened() const
{
    std::vector<std::string> texts;
    for (auto const& target : m_opened)
        texts.push_back(target.text);
    return texts;
}

std::optional<std::filesystem::path> Platform::user_dir(fw::UserDir dir) const
{
    return fw::xdg_user_dir(dir);
}

}
