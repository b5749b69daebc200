#include "platform/headless/headless.h"

namespace headless {

fw::Result<void> Platform::create_tray(fw::TrayOptions const& options)
{
    if (m_trays.contains(options.id))
        return fw::error("a tray icon with the id `" + options.id + "` already exists");
    m_trays[options.id] = TrayState { options };
    return {};
}

fw::Result<void> Platform::set_tray_tooltip(std::string const& id, std::string const& tooltip)
{
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second.options.tooltip = tooltip;
    return {};
}

fw::Result<void> Platform::set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu)
{
    auto it = m_trays.find(id);
    if (it == m_trays.end())
        return fw::error("tray icon not found: " + id);
    it->second.options.menu = menu;
    return {};
}

fw::Result<void> Platform::remove_tray(std::string const& id)
{
    if (m_trays.erase(id) == 0)
        return fw::error("tray icon not found: " + id);
    return {};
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
