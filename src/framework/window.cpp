/*
 * Window and Tray are light handles: each holds a pointer to its App and a label or id. Every
 * method forwards to that App's platform layer with it and returns the platform's result
 * unchanged. The handles keep no window state of their own, so each query asks the platform
 * afresh. The App must outlive every handle made from it.
 */
#include "framework/app.h"

#include "framework/platform.h"

namespace fw {

// The label is all that the platform calls receive to tell one window from another.
Window::Window(App& app, std::string label)
    : m_app(&app)
    , m_label(std::move(label))
{
}

Result<void> Window::show() const
{
    return platform_of(*m_app).show(m_label);
}
Result<void> Window::hide() const
{
    return platform_of(*m_app).hide(m_label);
}
Result<void> Window::unminimize() const
{
    return platform_of(*m_app).unminimize(m_label);
}
Result<void> Window::set_focus() const
{
    return platform_of(*m_app).set_focus(m_label);
}
Result<void> Window::set_maximized(bool maximized) const
{
    return platform_of(*m_app).set_maximized(m_label, maximized);
}
Result<void> Window::set_title(std::string const& title) const
{
    return platform_of(*m_app).set_title(m_label, title);
}
Result<void> Window::set_icon(Image const& icon) const
{
    return platform_of(*m_app).set_icon(m_label, icon);
}
// Both icon overloads reach the platform's set_icon; the argument's type chooses which one runs.
Result<void> Window::set_icon(PreparedIcon const& icon) const
{
    return platform_of(*m_app).set_icon(m_label, icon);
}
Result<void> Window::set_size(LogicalSize size) const
{
    return platform_of(*m_app).set_size(m_label, size);
}
Result<void> Window::set_position(LogicalPosition position) const
{
    return platform_of(*m_app).set_position(m_label, position);
}
// A physical position goes to its own platform call; the logical overload above uses set_position.
Result<void> Window::set_position(PhysicalPosition position) const
{
    return platform_of(*m_app).set_physical_position(m_label, position);
}
Result<void> Window::close() const
{
    // Closing the handle's window is a destroy_window of its label.
    return platform_of(*m_app).destroy_window(m_label);
}
Result<bool> Window::is_maximized() const
{
    return platform_of(*m_app).is_maximized(m_label);
}
Result<bool> Window::is_minimized() const
{
    return platform_of(*m_app).is_minimized(m_label);
}
Result<bool> Window::is_fullscreen() const
{
    return platform_of(*m_app).is_fullscreen(m_label);
}
Result<bool> Window::is_visible() const
{
    return platform_of(*m_app).is_visible(m_label);
}
Result<bool> Window::is_focused() const
{
    return platform_of(*m_app).is_focused(m_label);
}
Result<double> Window::scale_factor() const
{
    return platform_of(*m_app).scale_factor(m_label);
}
Result<PhysicalPosition> Window::outer_position() const
{
    return platform_of(*m_app).outer_position(m_label);
}
Result<PhysicalSize> Window::inner_size() const
{
    return platform_of(*m_app).inner_size(m_label);
}
Result<PhysicalSize> Window::outer_size() const
{
    return platform_of(*m_app).outer_size(m_label);
}

Tray::Tray(App& app, std::string id)
    : m_app(&app)
    , m_id(std::move(id))
{
}

// Menu, tooltip and removal all key on the tray's id, as the window calls key on the label.
Result<void> Tray::set_menu(std::vector<MenuItem> const& menu) const
{
    return platform_of(*m_app).set_tray_menu(m_id, menu);
}
Result<void> Tray::set_tooltip(std::string const& tooltip) const
{
    return platform_of(*m_app).set_tray_tooltip(m_id, tooltip);
}
Result<void> Tray::remove() const
{
    return platform_of(*m_app).remove_tray(m_id);
}

}
