#include "platform/headless/headless.h"

#include <cmath>

namespace headless {

// The missing-window check comes first, so "window not found" wins over a scripted failure. When
// no operation is given, only a missing window fails.
fw::Result<WindowState*> Platform::target(std::string const& label, std::optional<WindowOperation> operation)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return fw::error("window not found: " + label);
    if (operation) {
        if (auto failed = m_window_errors.find(*operation); failed != m_window_errors.end())
            return fw::error(failed->second);
    }
    return &it->second;
}

void Platform::set_window_error(WindowOperation operation, std::optional<std::string> error)
{
    if (error)
        m_window_errors[operation] = std::move(*error);
    else
        m_window_errors.erase(operation);
}

fw::Result<void> Platform::create_window(fw::WindowOptions const& options, fw::WebviewSetup const& webview)
{
    // Counted before any refusal, so failed attempts are included.
    ++m_window_creations;
    if (auto failed = m_window_errors.find(WindowOperation::Create); failed != m_window_errors.end())
        return fw::error(failed->second);
    if (m_windows.contains(options.label))
        return fw::error("a window with the label `" + options.label + "` already exists");
    WindowState state;
    state.options = options;
    state.visible = options.visible;
    state.maximized = options.maximized;
    state.fullscreen = options.fullscreen;
    state.icon = options.icon;
    // With no monitors, a default-constructed Monitor supplies the scale and work area.
    auto monitor = primary_monitor().value_or(fw::Monitor {});
    state.scale = monitor.scale_factor;
    // Logical size times scale, rounded: 800x600 at scale 1.5 gives 1200x900.
    state.size
        = { uint32_t(std::lround(options.width * state.scale)), uint32_t(std::lround(options.height * state.scale)) };
    // Centres in the work area: a 1920x1040 work area at the origin and an 800x600 window give
    // position (560, 220). The int64 casts keep the difference signed, so a window larger than the
    // work area gets a negative offset.
    if (options.center) {
        state.position = { monitor.work_area.position.x
                + int32_t((int64_t(monitor.work_area.size.width) - state.size.width) / 2),
            monitor.work_area.position.y + int32_t((int64_t(monitor.work_area.size.height) - state.size.height) / 2) };
    } else if (options.x && options.y) {
        // Used only when both x and y are given; otherwise the position stays default.
        state.position
            = { int32_t(std::lround(*options.x * state.scale)), int32_t(std::lround(*options.y * state.scale)) };
    }
    // Focus is granted only to a visible window; other windows keep their focus flags.
    state.focused = options.visible && options.focus;
    // The page pointer is taken before the state is moved into the map. Loading runs after the
    // window is registered, so the page already finds its window while loading.
    state.page = std::make_unique<FakePage>(*this, options.label);
    auto* page = state.page.get();
    m_windows.emplace(options.label, std::move(state));
    m_order.push_back(options.label);
    page->load(options.url, webview);
    return {};
}

bool Platform::has_window(std::string const& label) const
{
    return m_windows.contains(label);
}

std::vector<std::string> Platform::window_labels() const
{
    return m_order;
}

fw::Result<void> Platform::destroy_window(std::string const& label)
{
    if (auto window = target(label, WindowOperation::Destroy); !window)
        return fw::error(window.error());
    // The window is erased before Destroyed is emitted, so the host already sees it as gone.
    m_windows.erase(label);
    std::erase(m_order, label);
    emit(fw::WindowEvent { fw::WindowEventKind::Destroyed, label });
    return {};
}

fw::Result<void> Platform::show(std::string const& label)
{
    return change(label, WindowOperation::Show, [](WindowState& w) { w.visible = true; });
}

fw::Result<void> Platform::hide(std::string const& label)
{
    // Hiding also drops focus.
    return change(label, WindowOperation::Hide, [](WindowState& w) {
        w.visible = false;
        w.focused = false;
    });
}

fw::Result<void> Platform::unminimize(std::string const& label)
{
    // unminimize, set_maximized, set_title, set_icon and eval pass no operation, so a test cannot
    // script them to fail.
    return change(label, {}, [](WindowState& w) { w.minimized = false; });
}

fw::Result<void> Platform::set_focus(std::string const& label)
{
    return change(label, WindowOperation::SetFocus, [this](WindowState& w) {
        // Clears every window's focus, so set_focus leaves exactly one focused window; user_focus
        // does not keep this rule.
        for (auto& [other, state] : m_windows)
            state.focused = false;
        w.focused = true;
    });
}

fw::Result<void> Platform::set_maximized(std::string const& label, bool maximized)
{
    return change(label, {}, [maximized](WindowState& w) { w.maximized = maximized; });
}

fw::Result<void> Platform::set_title(std::string const& label, std::string const& title)
{
    return change(label, {}, [&title](WindowState& w) { w.options.title = title; });
}

fw::Result<void> Platform::set_icon(std::string const& label, fw::Image const& icon)
{
    // RGBA needs 4 bytes per pixel, so 16x16 needs 1024 bytes. The check is skipped for an unknown
    // label so that "window not found" is reported instead.
    if (icon.rgba.size() != size_t(icon.width) * icon.height * 4 && has_window(label))
        return fw::error("invalid icon: the pixel data does not match its size");
    return change(label, {}, [&icon](WindowState& w) { w.icon = icon; });
}

namespace {

// Holds its own copy of the image. The prepared set_icon overload casts back to this type, so it
// expects icons made by this prepare_icon.
struct HeadlessIcon final : fw::PreparedIcon {
    explicit HeadlessIcon(fw::Image image)
        : image(std::move(image))
    {
    }
    fw::Image image;
};

}

fw::Result<std::shared_ptr<fw::PreparedIcon const>> Platform::prepare_icon(fw::Image const& icon) const
{
    if (icon.rgba.size() != size_t(icon.width) * icon.height * 4)
        return fw::error("invalid icon: the pixel data does not match its size");
    return std::shared_ptr<fw::PreparedIcon const>(std::make_shared<HeadlessIcon>(icon));
}

fw::Result<void> Platform::set_icon(std::string const& label, fw::PreparedIcon const& icon)
{
    return set_icon(label, static_cast<HeadlessIcon const&>(icon).image);
}

fw::Result<void> Platform::set_size(std::string const& label, fw::LogicalSize size)
{
    // Minimum width and height are applied in logical units before scaling, and there is no
    // maximum. A min_width of 400 with a request of 300 at scale 2 gives 800 pixels.
    return change(label, WindowOperation::SetSize, [size](WindowState& w) {
        double width = size.width;
        double height = size.height;
        if (w.options.min_width)
            width = std::max(width, *w.options.min_width);
        if (w.options.min_height)
            height = std::max(height, *w.options.min_height);
        w.size = { uint32_t(std::lround(width * w.scale)), uint32_t(std::lround(height * w.scale)) };
    });
}

fw::Result<void> Platform::set_position(std::string const& label, fw::LogicalPosition position)
{
    return change(label, WindowOperation::SetPosition, [position](WindowState& w) {
        // The logical position is scaled and rounded, as create_window does with x and y.
        w.position = { int32_t(std::lround(position.x * w.scale)), int32_t(std::lround(position.y * w.scale)) };
    });
}

fw::Result<void> Platform::set_physical_position(std::string const& label, fw::PhysicalPosition position)
{
    // A physical position is stored as given, without scaling.
    return change(label, WindowOperation::SetPosition, [position](WindowState& w) { w.position = position; });
}

fw::Result<bool> Platform::is_maximized(std::string const& label) const
{
    return field(label, WindowOperation::IsMaximized, &WindowState::maximized);
}

fw::Result<bool> Platform::is_minimized(std::string const& label) const
{
    return field(label, WindowOperation::IsMinimized, &WindowState::minimized);
}

fw::Result<bool> Platform::is_fullscreen(std::string const& label) const
{
    return field(label, WindowOperation::IsFullscreen, &WindowState::fullscreen);
}

fw::Result<bool> Platform::is_visible(std::string const& label) const
{
    return field(label, WindowOperation::IsVisible, &WindowState::visible);
}

fw::Result<bool> Platform::is_focused(std::string const& label) const
{
    return field(label, WindowOperation::IsFocused, &WindowState::focused);
}

fw::Result<double> Platform::scale_factor(std::string const& label) const
{
    return field(label, WindowOperation::ScaleFactor, &WindowState::scale);
}

fw::Result<fw::PhysicalPosition> Platform::outer_position(std::string const& label) const
{
    return field(label, WindowOperation::OuterPosition, &WindowState::position);
}

fw::Result<fw::PhysicalSize> Platform::inner_size(std::string const& label) const
{
    return field(label, WindowOperation::InnerSize, &WindowState::size);
}

fw::Result<fw::PhysicalSize> Platform::outer_size(std::string const& label) const
{
    // No window frame is modelled, so the outer size equals the inner size.
    return field(label, WindowOperation::OuterSize, &WindowState::size);
}

fw::Result<void> Platform::eval(std::string const& label, std::string const& script)
{
    // The script goes straight to the window's page.
    return change(label, {}, [&script](WindowState& w) { w.page->evaluate(script); });
}

void Platform::emit(fw::WindowEvent const& event)
{
    if (m_host)
        m_host->on_window_event(event);
}

void Platform::user_close(std::string const& label)
{
    // Only requests the close; the window stays until something calls destroy_window.
    if (m_windows.contains(label))
        emit(fw::WindowEvent { fw::WindowEventKind::CloseRequested, label });
}

void Platform::user_focus(std::string const& label, bool focused)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    it->second.focused = focused;
    // Changes only this window's flag, unlike set_focus.
    emit(fw::WindowEvent { focused ? fw::WindowEventKind::Focused : fw::WindowEventKind::Unfocused, label });
}

void Platform::user_move(std::string const& label, fw::PhysicalPosition position)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    it->second.position = position;
    fw::WindowEvent event { fw::WindowEventKind::Moved, label };
    // Moved and Resized events carry the new value that was just stored.
    event.position = position;
    emit(event);
}

void Platform::user_resize(std::string const& label, fw::PhysicalSize size)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    it->second.size = size;
    fw::WindowEvent event { fw::WindowEventKind::Resized, label };
    event.size = size;
    emit(event);
}

// The pointer points into the map and stays valid until that window is destroyed.
WindowState* Platform::window(std::string const& label)
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : &it->second;
}

FakePage* Platform::page(std::string const& label)
{
    auto* w = window(label);
    return w ? w->page.get() : nullptr;
}

}
