/*
 * Builds and drives the GTK backend's windows. Each window is a GtkWindow holding a WebKit view,
 * made from the framework's window options and kept in a map by label. Calls from the framework
 * name a window by its label and act on it. Signal handlers connected per window turn GTK's
 * delete, focus, state, configure and scale-factor signals into framework window events. Each
 * handler gets the NativeWindow record as user data and reaches the Backend through the
 * "lumivane-backend" object data set when the window is built. Geometry is reported from a posted
 * task and compared with the last reported values, so an unchanged position or size emits nothing.
 * Icons are scaled into pixbufs in the sizes a window icon can carry, either on every set or once
 * through prepare_icon.
 */
#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"
#include "platform/gtk/pixbuf.h"

#include <cmath>

namespace gtk {

namespace {

// A shown window's new icon is drawn into X pixmaps through cairo's shared-memory buffers, which
// cairo lends out again only once it knows the X server is done with them: the window's next frame,
// drawn at once, would take (and keep) a second whole-window buffer. Waiting for the server and
// asking for a small buffer lets cairo take the icon's buffers back first.
void release_icon_uploads(GtkWindow* window)
{
    // Before the window is realized there is no GdkWindow to sync against, so the wait is skipped.
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window)
        return;
    // Round-trips to the X server, so that every upload request sent so far, the icon's included,
    // has been processed before cairo is asked for a buffer below.
    gdk_display_sync(gdk_window_get_display(gdk_window));
    // The 32x32, scale 1 surface is made only so that cairo hands out a small buffer. It is
    // destroyed at once.
    if (auto* probe = gdk_window_create_similar_image_surface(gdk_window, CAIRO_FORMAT_ARGB32, 32, 32, 1))
        cairo_surface_destroy(probe);
}

// Holds one reference per scaled pixbuf. Returned by prepare_icon as a shared fw::PreparedIcon, it
// can be set on many windows without scaling the image again.
struct GtkIcon final : fw::PreparedIcon {
    std::vector<GObjectPtr<GdkPixbuf>> sizes;
};

// The image in the sizes an X11 window icon can carry; nothing when the pixels do not match the
// image's size. Pixbufs are plain memory: any thread may make them.
std::optional<GtkIcon> icon_in_window_sizes(fw::Image const& image)
{
    // pixbuf_from_image reports pixel data that does not match the width and height with an empty
    // pointer, which is what makes this function return nothing.
    auto pixbuf = pixbuf_from_image(image);
    if (!pixbuf)
        return std::nullopt;
    GtkIcon icon;
    for (auto [width, height] : window_icon_sizes(int(image.width), int(image.height))) {
        // A wanted size equal to the source size reuses the source pixbuf as a shared reference
        // rather than scaling it. For a 64x64 image, a 64x64 entry is reused and every other entry
        // is scaled.
        bool same = width == int(image.width) && height == int(image.height);
        auto scaled = same
            ? pixbuf
            : GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_HYPER));
        // A scale that fails drops only that size, so the icon can end up with fewer sizes than
        // asked for, or with none.
        if (scaled)
            icon.sizes.push_back(std::move(scaled));
    }
    return icon;
}

void set_window_icon(GtkWindow* window, GtkIcon const& icon)
{
    // gtk_window_set_icon_list takes its own references to the pixbufs, so the list only borrows
    // them. Only the list cells are freed afterwards, and the GtkIcon keeps its references.
    GList* list = nullptr;
    for (auto const& pixbuf : icon.sizes)
        list = g_list_append(list, pixbuf.get());
    gtk_window_set_icon_list(window, list);
    g_list_free(list);
    // Runs after the icon is set, so that the sync covers the icon's uploads.
    release_icon_uploads(window);
}

// Shared by set_icon and prepare_icon, so both report a mismatched image with the same text.
constexpr char const* INVALID_ICON = "invalid icon: the pixel data does not match its size";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<NativeWindow*>(data);
    auto* backend = static_cast<Backend*>(g_object_get_data(G_OBJECT(window->window), "lumivane-backend"));
    // The framework decides: it destroys the window unless a handler keeps it open.
    backend->emit(fw::WindowEvent { fw::WindowEventKind::CloseRequested, window->label });
    // TRUE stops GTK's default handler from destroying the widget, which leaves destruction to
    // destroy_window.
    return TRUE;
}

// Connected to both focus-in and focus-out; event->in picks the event kind. FALSE lets GTK's own
// focus handling run as well.
gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data)
{
    auto* window = static_cast<NativeWindow*>(data);
    auto* backend = static_cast<Backend*>(g_object_get_data(G_OBJECT(widget), "lumivane-backend"));
    backend->emit(
        fw::WindowEvent { event->in ? fw::WindowEventKind::Focused : fw::WindowEventKind::Unfocused, window->label });
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    // The stored bits are the only source for is_minimized and is_fullscreen.
    static_cast<NativeWindow*>(data)->state = event->new_window_state;
    return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data)
{
    // GTK has not taken the new geometry over yet: report once it has.
    auto* backend = static_cast<Backend*>(g_object_get_data(G_OBJECT(widget), "lumivane-backend"));
    // The label is copied, and the posted task looks the window up again when it runs. A window
    // destroyed in between is then skipped instead of being reached through the record freed with
    // it.
    std::string label = static_cast<NativeWindow*>(data)->label;
    backend->post([backend, label] {
        if (auto* window = backend->find(label))
            backend->report_geometry(*window);
    });
    return FALSE;
}

void on_scale(GObject* widget, GParamSpec*, gpointer data)
{
    auto* window = static_cast<NativeWindow*>(data);
    auto* backend = static_cast<Backend*>(g_object_get_data(widget, "lumivane-backend"));
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(widget));
    // A notification that carries the factor already stored emits nothing. For example, 2 followed
    // by 2 gives no event, while 1 followed by 2 gives one event with scale_factor 2.
    if (scale == window->last_scale)
        return;
    window->last_scale = scale;
    fw::WindowEvent event { fw::WindowEventKind::ScaleFactorChanged, window->label };
    event.scale_factor = scale;
    backend->emit(event);
}

// Uses the primary monitor, then the first monitor. With no monitors at all it returns an all-zero
// rectangle, and centring works from that.
LogicalRect primary_work_area()
{
    auto* display = gdk_display_get_default();
    auto* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area { 0, 0, 0, 0 };
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return { area.x, area.y, area.width, area.height };
}

}

NativeWindow* Backend::find(std::string const& label) const
{
    // Returns null for an unknown label. The pointer stays valid until destroy_window erases the
    // entry.
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

NativeWindow* Backend::find(WebKitWebView* view) const
{
    // A linear scan comparing view pointers. Returns null when no window holds the view.
    for (auto const& [label, window] : m_windows)
        if (window->view == view)
            return window.get();
    return nullptr;
}

bool Backend::has_window(std::string const& label) const
{
    return m_windows.contains(label);
}

void Backend::emit(fw::WindowEvent const& event)
{
    // Without a host, events are dropped.
    if (m_host)
        m_host->on_window_event(event);
}

void Backend::report_geometry(NativeWindow& window)
{
    // The label is copied because an event handler may destroy the window, and that frees the
    // record `window` refers to.
    std::string label = window.label;
    // Both getters look the window up again by label. A failed lookup or read skips that half of
    // the report.
    auto position = outer_position(label);
    auto size = inner_size(label);
    // Moved is emitted before Resized, and each only when its value differs from the last one
    // reported.
    if (position && window.last_position != *position) {
        window.last_position = *position;
        fw::WindowEvent event { fw::WindowEventKind::Moved, label };
        event.position = *position;
        emit(event);
    }
    // The handler of the move may have destroyed the window.
    auto* still = find(label);
    // Uses `still`, the record found again, and never the `window` parameter.
    if (still && size && still->last_size != *size) {
        still->last_size = *size;
        fw::WindowEvent event { fw::WindowEventKind::Resized, label };
        event.size = *size;
        emit(event);
    }
}

NativeWindow& Backend::build_window(fw::WindowOptions const& options, fw::WebviewSetup const& setup, bool automation)
{
    // The record is kept on the heap so that its address, given to every signal handler as user
    // data, does not change when the map changes.
    auto owned = std::make_unique<NativeWindow>();
    auto& native = *owned;
    native.label = options.label;
    native.options = options;
    native.setup = setup;

    auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    native.window = widget;
    // Lets the handlers reach the backend from the widget alone.
    g_object_set_data(G_OBJECT(widget), "lumivane-backend", this);

    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_resizable(window, options.resizable);
    gtk_window_set_decorated(window, options.decorations);
    gtk_window_set_deletable(window, options.closable);
    gtk_window_set_accept_focus(window, options.focusable);
    gtk_window_set_focus_on_map(window, options.focus);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
    // skip_taskbar drives both the taskbar hint and the pager hint.
    gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
    // always_on_top wins when both it and always_on_bottom are set.
    if (options.always_on_top)
        gtk_window_set_keep_above(window, TRUE);
    else if (options.always_on_bottom)
        gtk_window_set_keep_below(window, TRUE);
    if (options.visible_on_all_workspaces)
        gtk_window_stick(window);

    GdkGeometry hints {};
    int hint_mask = 0;
    // A missing minimum side defaults to 0. A missing maximum side defaults to G_MAXSHORT, so only
    // the side that was given limits the window. For example, max_width 800 alone gives a maximum
    // of 800x32767.
    if (options.min_width || options.min_height) {
        hints.min_width = int(options.min_width.value_or(0));
        hints.min_height = int(options.min_height.value_or(0));
        hint_mask |= GDK_HINT_MIN_SIZE;
    }
    if (options.max_width || options.max_height) {
        hints.max_width = int(options.max_width.value_or(G_MAXSHORT));
        hints.max_height = int(options.max_height.value_or(G_MAXSHORT));
        hint_mask |= GDK_HINT_MAX_SIZE;
    }
    // Hints are set only when at least one bound was given, so windows without bounds carry no
    // geometry hints.
    if (hint_mask)
        gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(hint_mask));

    if (options.transparent) {
        // Transparent pixels need an RGBA visual (and a compositing manager to blend them).
        if (auto* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    // An icon whose pixels do not match its size is skipped without an error here, while set_icon
    // reports it.
    if (options.icon)
        if (auto icon = icon_in_window_sizes(*options.icon))
            set_window_icon(window, *icon);

    native.view = make_web_view(setup, options.transparent, automation);
    auto* view_widget = GTK_WIDGET(native.view);
    // The view's background is cleared so that the page shows through to the RGBA visual chosen
    // above.
    if (options.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(native.view, &clear);
    }
    int width = int(options.width);
    int height = int(options.height);
    // A resizable window gets only a default size, which the user can change. A fixed window gets
    // a size request on the view, and the non-resizable window sizes itself to that request.
    if (options.resizable)
        gtk_window_set_default_size(window, width, height);
    else
        gtk_widget_set_size_request(view_widget, width, height);
    gtk_container_add(GTK_CONTAINER(widget), view_widget);
    gtk_widget_show(view_widget);

    // Centring wins over x and y. An explicit position is used only when both x and y are given.
    if (options.center) {
        // Centres the logical size from the options in the primary monitor's work area.
        auto position = centre_in(primary_work_area(), width, height);
        gtk_window_move(window, int(position.x), int(position.y));
    } else if (options.x && options.y) {
        gtk_window_move(window, int(*options.x), int(*options.y));
    }
    if (options.maximized)
        gtk_window_maximize(window);
    if (options.fullscreen)
        gtk_window_fullscreen(window);

    // Seeds the stored factor, so on_scale emits only on a real change.
    native.last_scale = gtk_widget_get_scale_factor(widget);
    // m_order keeps the creation order next to the unordered lookup by label.
    m_order.push_back(options.label);
    m_windows[options.label] = std::move(owned);
    // Signals are connected only after the record is in the map, so a handler's find(label)
    // succeeds.
    connect_window_signals(native);
    return native;
}

void Backend::connect_window_signals(NativeWindow& native)
{
    auto* widget = native.window;
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), &native);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), &native);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), &native);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), &native);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &native);
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale), &native);
}

fw::Result<void> Backend::create_window(fw::WindowOptions const& options, fw::WebviewSetup const& webview)
{
    // Labels are unique, and a duplicate fails before anything is built.
    if (m_windows.contains(options.label))
        return fw::error("a window with the label `" + options.label + "` already exists");
#ifdef LUMIVANE_AUTOMATION
    bool automation = true;
#else
    bool automation = false;
#endif
    // The page is loaded after the view exists and before the window is shown, and it is shown
    // only when visible is set.
    auto& native = build_window(options, webview, automation);
    load_page(native);
    if (options.visible)
        gtk_widget_show(native.window);
    return {};
}

fw::Result<void> Backend::destroy_window(std::string const& label)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return no_window(label);
    // The record is taken out of the map before any GTK call. A callback that runs during teardown
    // then finds no window under the label.
    auto native = std::move(it->second);
    m_windows.erase(it);
    std::erase(m_order, label);
    // No callback may reach the window's record once it is gone.
    g_signal_handlers_disconnect_by_data(native->window, native.get());
    g_signal_handlers_disconnect_by_data(native->view, native.get());
    g_signal_handlers_disconnect_by_data(native->view, this);
    gtk_widget_destroy(native->window);
    // Destroyed is emitted after the widget is gone and the label is free again.
    emit(fw::WindowEvent { fw::WindowEventKind::Destroyed, label });
    return {};
}

// Declares `native` and `window` in the calling method, or returns the missing-window error from
// it. It works in const methods because find is const. (void)window silences warnings where only
// native is used.
#define WITH_WINDOW(label)                                                                                             \
    auto* native = find(label);                                                                                        \
    if (!native)                                                                                                       \
        return no_window(label);                                                                                       \
    auto* window = GTK_WINDOW(native->window);                                                                         \
    (void)window;

fw::Result<void> Backend::show(std::string const& label)
{
    WITH_WINDOW(label)
    gtk_widget_show(native->window);
    return {};
}

fw::Result<void> Backend::hide(std::string const& label)
{
    WITH_WINDOW(label)
    gtk_widget_hide(native->window);
    return {};
}

fw::Result<void> Backend::unminimize(std::string const& label)
{
    WITH_WINDOW(label)
    gtk_window_deiconify(window);
    return {};
}

fw::Result<void> Backend::set_focus(std::string const& label)
{
    WITH_WINDOW(label)
    // Presenting also maps a hidden window: focus only what is shown.
    if (gtk_widget_get_visible(native->window))
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    return {};
}

fw::Result<void> Backend::set_maximized(std::string const& label, bool maximized)
{
    WITH_WINDOW(label)
    if (maximized)
        gtk_window_maximize(window);
    else
        gtk_window_unmaximize(window);
    return {};
}

fw::Result<void> Backend::set_title(std::string const& label, std::string const& title)
{
    WITH_WINDOW(label)
    gtk_window_set_title(window, title.c_str());
    return {};
}

fw::Result<void> Backend::set_icon(std::string const& label, fw::Image const& icon)
{
    WITH_WINDOW(label)
    auto sizes = icon_in_window_sizes(icon);
    if (!sizes)
        return fw::error(INVALID_ICON);
    set_window_icon(window, *sizes);
    return {};
}

fw::Result<std::shared_ptr<fw::PreparedIcon const>> Backend::prepare_icon(fw::Image const& icon) const
{
    // Touches no window and no backend state. Only the pixbufs are built, once, for any number of
    // later set_icon calls.
    auto sizes = icon_in_window_sizes(icon);
    if (!sizes)
        return fw::error(INVALID_ICON);
    return std::shared_ptr<fw::PreparedIcon const>(std::make_shared<GtkIcon>(std::move(*sizes)));
}

fw::Result<void> Backend::set_icon(std::string const& label, fw::PreparedIcon const& icon)
{
    WITH_WINDOW(label)
    set_window_icon(window, static_cast<GtkIcon const&>(icon));
    return {};
}

fw::Result<void> Backend::set_size(std::string const& label, fw::LogicalSize size)
{
    WITH_WINDOW(label)
    int width = std::max(1, int(std::lround(size.width)));
    int height = std::max(1, int(std::lround(size.height)));
    // A fixed window's size comes from the view's size request. Without updating it, the old
    // request would keep the window from shrinking below the old size.
    if (!native->options.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(native->view), width, height);
    gtk_window_resize(window, width, height);
    return {};
}

fw::Result<void> Backend::set_position(std::string const& label, fw::LogicalPosition position)
{
    WITH_WINDOW(label)
    gtk_window_move(window, int(std::lround(position.x)), int(std::lround(position.y)));
    return {};
}

fw::Result<void> Backend::set_physical_position(std::string const& label, fw::PhysicalPosition position)
{
    WITH_WINDOW(label)
    auto moved = to_logical(position, gtk_widget_get_scale_factor(native->window));
    gtk_window_move(window, moved.x, moved.y);
    return {};
}

fw::Result<bool> Backend::is_maximized(std::string const& label) const
{
    WITH_WINDOW(label)
    return gtk_window_is_maximized(window) != FALSE;
}

fw::Result<bool> Backend::is_minimized(std::string const& label) const
{
    // Reads the bits stored by on_state rather than asking GTK.
    WITH_WINDOW(label)
    return (native->state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

fw::Result<bool> Backend::is_fullscreen(std::string const& label) const
{
    WITH_WINDOW(label)
    return (native->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

fw::Result<bool> Backend::is_visible(std::string const& label) const
{
    WITH_WINDOW(label)
    return gtk_widget_get_visible(native->window) != FALSE;
}

fw::Result<bool> Backend::is_focused(std::string const& label) const
{
    WITH_WINDOW(label)
    return gtk_window_has_toplevel_focus(window) != FALSE;
}

fw::Result<double> Backend::scale_factor(std::string const& label) const
{
    WITH_WINDOW(label)
    return double(gtk_widget_get_scale_factor(native->window));
}

fw::Result<fw::PhysicalPosition> Backend::outer_position(std::string const& label) const
{
    WITH_WINDOW(label)
    int scale = gtk_widget_get_scale_factor(native->window);
    // Once realized, the frame extents give the position including decorations. Before that,
    // gtk_window_get_position is used.
    if (auto* gdk_window = gtk_widget_get_window(native->window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk_window, &frame);
        return to_physical(frame.x, frame.y, scale);
    }
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return to_physical(x, y, scale);
}

fw::Result<fw::PhysicalSize> Backend::inner_size(std::string const& label) const
{
    WITH_WINDOW(label)
    int scale = gtk_widget_get_scale_factor(native->window);
    int width = 0;
    int height = 0;
    // gtk_window_get_size gives the client area in logical pixels, which is then scaled to
    // physical pixels.
    gtk_window_get_size(window, &width, &height);
    return to_physical(LogicalRect { 0, 0, width, height }, scale).size;
}

fw::Result<fw::PhysicalSize> Backend::outer_size(std::string const& label) const
{
    WITH_WINDOW(label)
    int scale = gtk_widget_get_scale_factor(native->window);
    if (auto* gdk_window = gtk_widget_get_window(native->window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk_window, &frame);
        return to_physical(LogicalRect { 0, 0, frame.width, frame.height }, scale).size;
    }
    // Before the window is realized there are no frame extents, so the inner size is returned.
    return inner_size(label);
}

GtkWindow* Backend::parent_window(std::optional<std::string> const& label) const
{
    // No label, or a label with no window, gives null, and the caller then gets no parent.
    if (!label)
        return nullptr;
    auto* native = find(*label);
    return native ? GTK_WINDOW(native->window) : nullptr;
}

}
