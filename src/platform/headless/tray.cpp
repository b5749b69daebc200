/*
 * Keeps tray icons in a map keyed by id. Each operation first checks the scripted failure for its
 * TrayOperation, which applies to every id and comes before the duplicate or not-found errors.
 * set_tray_error installs or clears those failures. user_tray_event and user_menu_click pass
 * events straight to the host, synchronously and without the task queue, and do nothing when no
 * host is set.
 */
#include "platform/headless/headless.h"

namespace headless {

fw::Result<void> Platform::create_tray(fw::TrayOptions const& options)
{
    if (auto failed = m_tray_errors.find(TrayOperation::Create); failed != m_tray_errors.end())
        return fw::error(failed->second);
    // A duplicate id is refused and the existing icon is kept unchanged.
    if (m_trays.contains(options.id))
        return fw::error("a tray icon with the id `" + options.id + "` already exists");
    m_trays[options.id] = TrayState { options };
    return {};
}

fw::Result<void> Platform::set_tray_tooltip(std::string const& id, std::string const& tooltip)
{
    if (auto failed = m_tray_errors.find(TrayOperation::SetTooltip); failed != m_tray_errors.end())
        return fw::error(failed->second);
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second.options.tooltip = tooltip;
    return {};
}

fw::Result<void> Platform::set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu)
{
    if (auto failed = m_tray_errors.find(TrayOperation::SetMenu); failed != m_tray_errors.end())
        return fw::error(failed->second);
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second.options.menu = menu;
    return {};
}

fw::Result<void> Platform::remove_tray(std::string const& id)
{
    if (auto failed = m_tray_errors.find(TrayOperation::Remove); failed != m_tray_errors.end())
        return fw::error(failed->second);
    // erase returns how many entries it removed, so 0 means the id was unknown.
    if (m_trays.erase(id) == 0)
        return fw::error("tray icon not found: " + id);
    return {};
}

void Platform::set_tray_error(TrayOperation operation, std::optional<std::string> error)
{
    // Passing nullopt clears the failure for that operation.
    if (error)
        m_tray_errors[operation] = std::move(*error);
    else
        m_tray_errors.erase(operation);
}

void Platform::user_tray_event(fw::TrayEvent const& event)
{
    if (m_host)
        m_host->on_tray_event(event);
}

void Platform::user_menu_click(std::string const& id)
{
    if (m_host)
        m_host->on_menu_event(id);
}

}
