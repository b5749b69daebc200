/*
 * Keeps an in-memory platform for headless runs and tests. Windows, trays, dialogs, notifications,
 * sounds and opened targets are stored as plain state that queries read back. A test acts as the
 * user through the user_* calls, which update that state where there is any and forward the
 * matching events to the host. Work goes through a mutex-guarded task queue. run executes on_ready
 * and an optional script, then runs tasks until exit sets a code, while pump and pump_until let a
 * test drain the queue from outside run. Window geometry is stored in physical pixels, scaled by
 * the primary monitor's factor at creation.
 */
#include "platform/headless/headless.h"

#include "framework/bridge_script.h"
#include "framework/paths.h"

#include <chrono>
#include <cmath>
#include <regex>

namespace headless {

namespace {

fw::Error no_window(std::string const& label)
{
    return fw::error("window not found: " + label);
}

}

FakePage::FakePage(Platform& platform, std::string label)
    : m_platform(platform)
    , m_label(std::move(label))
{
}

void FakePage::load(std::string const& url, fw::WebviewSetup const& setup)
{
    m_init_scripts = setup.init_scripts;
    // Only fetches the document. A relative URL gets a leading slash first.
    m_document = fetch(url.starts_with("/") ? url : "/" + url);
}

fw::AssetResponse FakePage::fetch(std::string const& path) const
{
    if (!m_platform.m_host)
        return fw::AssetResponse { 500, "text/plain", {}, {} };
    return m_platform.m_host->on_asset_request(m_label, path);
}

std::string FakePage::bridge_key() const
{
    // Uses the first init script that holds `var KEY = "..."`. Returns empty when no script does.
    static std::regex const key_pattern(R"re(var KEY = "([^"]*)";)re");
    for (auto const& script : m_init_scripts) {
        std::smatch match;
        if (std::regex_search(script, match, key_pattern))
            return match[1];
    }
    return {};
}

std::shared_ptr<PendingCall> FakePage::send(fw::IpcMessage message)
{
    auto call = std::make_shared<PendingCall>();
    if (!m_platform.m_host) {
        // Without a host, the call completes at once as failed.
        call->answer = fw::IpcAnswer { false, "\"no host\"" };
        return call;
    }
    Platform* platform = &m_platform;
    // The call is shared with the callback, so the answer arrives even if the caller has dropped
    // its pointer.
    m_platform.m_host->on_ipc(std::move(message), [call, platform](fw::IpcAnswer answer) {
        // Answers reach the page on the main thread, as in a real webview.
        if (platform->on_main_thread())
            call->answer = std::move(answer);
        else
            platform->post([call, answer = std::move(answer)] { call->answer = answer; });
    });
    return call;
}

std::shared_ptr<PendingCall> FakePage::invoke(std::string const& command, Json args, CallOptions options)
{
    fw::IpcMessage message;
    message.window_label = m_label;
    message.origin = options.origin.value_or(fw::APP_ORIGIN);
    message.top_frame = options.top_frame;
    // An explicit key replaces the one found in the bridge script, which lets a test send a wrong
    // key.
    message.invoke_key = options.key.value_or(bridge_key());
    message.command = command;
    // Always JSON. options.content_type applies only to invoke_bytes.
    message.content_type = "application/json";
    message.headers = std::move(options.headers);
    auto text = args.dump();
    message.body.assign(text.begin(), text.end());
    return send(std::move(message));
}

std::shared_ptr<PendingCall> FakePage::invoke_bytes(std::string const& command, fw::Bytes body, CallOptions options)
{
    fw::IpcMessage message;
    message.window_label = m_label;
    message.origin = options.origin.value_or(fw::APP_ORIGIN);
    message.top_frame = options.top_frame;
    message.invoke_key = options.key.value_or(bridge_key());
    message.command = command;
    // Defaults to raw bytes when no type is given.
    message.content_type = options.content_type.value_or("application/octet-stream");
    message.headers = std::move(options.headers);
    message.body = std::move(body);
    return send(std::move(message));
}

std::shared_ptr<PendingCall> FakePage::listen(std::string const& event)
{
    // Ids come from the counter, so repeated listens on one event get different ids.
    auto handler = m_next_handler++;
    m_handlers[handler] = event;
    return invoke("plugin:event|listen", { { "event", event }, { "handler", handler } });
}

void FakePage::evaluate(std::string const& script)
{
    m_evaluated.push_back(script);
    // Events arrive as runCallback(<handler>, {event, id, payload}).
    std::string const marker = std::string("window.") + fw::INTERNALS_GLOBAL + ".runCallback(";
    if (!script.starts_with(marker) || !script.ends_with(");"))
        return;
    // `runCallback(3, {"event":"x"});` leaves `3, {"event":"x"}` to split at the first ", ".
    auto rest = script.substr(marker.size(), script.size() - marker.size() - 2);
    auto comma = rest.find(", ");
    if (comma == std::string::npos)
        return;
    auto handler = std::stoull(rest.substr(0, comma));
    if (!m_handlers.contains(handler))
        return;
    // Parsing does not throw. Text that is not JSON is discarded and records nothing.
    auto message = Json::parse(rest.substr(comma + 2), nullptr, false);
    if (message.is_discarded())
        return;
    m_events.push_back(ReceivedEvent { message.value("event", ""), message.value("payload", Json()) });
}

Platform::Platform()
    : m_main_thread(std::this_thread::get_id())
{
    // One 1920x1080 monitor at scale 1. Its work area is 40 pixels shorter.
    m_monitors.push_back(fw::Monitor { { { 0, 0 }, { 1920, 1080 } }, { { 0, 0 }, { 1920, 1040 } }, 1.0 });
}

Platform::~Platform() = default;

int Platform::run(std::function<void()> on_ready)
{
    // Taken again here because run may be on a thread other than the constructor's. The exit code
    // is reset so that a platform can run again.
    m_main_thread = std::this_thread::get_id();
    m_exit_code.reset();
    on_ready();
    // The script is moved out so it runs at most once. It is skipped when on_ready already asked
    // to exit.
    if (m_script && !m_exit_code) {
        auto script = std::move(m_script);
        script(*this);
    }
    // The exit code is checked only between tasks. The empty task that exit posts is what wakes
    // the wait.
    while (!m_exit_code) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_queue_lock);
            // Blocks until a task is queued.
            m_queue_wake.wait(guard, [this] { return !m_queue.empty(); });
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
    return *m_exit_code;
}

void Platform::exit(int code)
{
    // A call from another thread is replayed on the main thread through the queue.
    if (!on_main_thread()) {
        post([this, code] { exit(code); });
        return;
    }
    // The first code wins. exit(1) followed by exit(2) makes run return 1.
    if (!m_exit_code)
        m_exit_code = code;
    // Wake the loop so that it sees the exit.
    post([] {});
}

void Platform::post(std::function<void()> task)
{
    {
        std::lock_guard guard(m_queue_lock);
        m_queue.push_back(std::move(task));
    }
    // Notifies after releasing the lock, so the woken loop does not block on it at once.
    m_queue_wake.notify_one();
}

// Each task is taken under the lock and run without it. A task may post more tasks, and the same
// pump runs them. Returns when the queue is empty.
void Platform::pump()
{
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard guard(m_queue_lock);
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

bool Platform::pump_until(std::function<bool()> const& pred, int timeout_ms)
{
    // Even a timeout of 0 pumps once and checks pred once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        pump();
        // pred is checked before the deadline, so a condition met just as time runs out still
        // returns true.
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::unique_lock guard(m_queue_lock);
        // Sleeps until a task is posted or 5 ms pass, then pumps again.
        m_queue_wake.wait_for(guard, std::chrono::milliseconds(5), [this] { return !m_queue.empty(); });
    }
}

fw::Result<void> Platform::create_window(fw::WindowOptions const& options, fw::WebviewSetup const& webview)
{
    if (m_windows.contains(options.label))
        return fw::error("a window with the label `" + options.label + "` already exists");
    WindowState state;
    state.options = options;
    state.visible = options.visible;
    state.maximized = options.maximized;
    state.fullscreen = options.fullscreen;
    state.icon = options.icon;
    // With no monitor, a default Monitor supplies the scale and the work area.
    auto monitor = primary_monitor().value_or(fw::Monitor {});
    state.scale = monitor.scale_factor;
    // Logical size times scale, rounded. 800x600 at scale 1.5 gives 1200x900.
    state.size
        = { uint32_t(std::lround(options.width * state.scale)), uint32_t(std::lround(options.height * state.scale)) };
    if (options.center) {
        // The subtraction is done in 64 bits, so a window wider than the work area goes negative
        // instead of wrapping. 800x600 in the default 1920x1040 area gives (560, 220), and a width
        // of 2000 gives x = -40.
        state.position = { monitor.work_area.position.x
                + int32_t((int64_t(monitor.work_area.size.width) - state.size.width) / 2),
            monitor.work_area.position.y + int32_t((int64_t(monitor.work_area.size.height) - state.size.height) / 2) };
    } else if (options.x && options.y) {
        state.position
            = { int32_t(std::lround(*options.x * state.scale)), int32_t(std::lround(*options.y * state.scale)) };
    }
    // A hidden window never starts focused.
    state.focused = options.visible && options.focus;
    state.page = std::make_unique<FakePage>(*this, options.label);
    // The pointer is taken before the state is moved. The unique_ptr keeps the page at the same
    // address inside the map.
    auto* page = state.page.get();
    // The window is in the map before load runs, so the host's asset callback already finds it.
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
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return no_window(label);
    m_windows.erase(it);
    std::erase(m_order, label);
    // Emitted after the entry is gone, so has_window is false inside the handler.
    emit(fw::WindowEvent { fw::WindowEventKind::Destroyed, label });
    return {};
}

// Binds `w` to the map entry, or returns the missing-window error from the calling method.
#define WITH_WINDOW(label)                                                                                             \
    auto it = m_windows.find(label);                                                                                   \
    if (it == m_windows.end())                                                                                         \
        return no_window(label);                                                                                       \
    auto& w = it->second;

fw::Result<void> Platform::show(std::string const& label)
{
    WITH_WINDOW(label)
    w.visible = true;
    return {};
}

fw::Result<void> Platform::hide(std::string const& label)
{
    WITH_WINDOW(label)
    w.visible = false;
    // A hidden window loses focus too.
    w.focused = false;
    return {};
}

fw::Result<void> Platform::unminimize(std::string const& label)
{
    WITH_WINDOW(label)
    w.minimized = false;
    return {};
}

fw::Result<void> Platform::set_focus(std::string const& label)
{
    WITH_WINDOW(label)
    for (auto& [other, state] : m_windows)
        state.focused = false;
    w.focused = true;
    return {};
}

fw::Result<void> Platform::set_maximized(std::string const& label, bool maximized)
{
    WITH_WINDOW(label)
    w.maximized = maximized;
    return {};
}

fw::Result<void> Platform::set_title(std::string const& label, std::string const& title)
{
    WITH_WINDOW(label)
    w.options.title = title;
    return {};
}

fw::Result<void> Platform::set_icon(std::string const& label, fw::Image const& icon)
{
    WITH_WINDOW(label)
    if (icon.rgba.size() != size_t(icon.width) * icon.height * 4)
        return fw::error("invalid icon: the pixel data does not match its size");
    w.icon = icon;
    return {};
}

fw::Result<void> Platform::set_size(std::string const& label, fw::LogicalSize size)
{
    WITH_WINDOW(label)
    double width = size.width;
    double height = size.height;
    // Only the minimum bounds clamp the size. With min_width 400 at scale 2, a width of 300 is
    // stored as 800.
    if (w.options.min_width)
        width = std::max(width, *w.options.min_width);
    if (w.options.min_height)
        height = std::max(height, *w.options.min_height);
    w.size = { uint32_t(std::lround(width * w.scale)), uint32_t(std::lround(height * w.scale)) };
    return {};
}

fw::Result<void> Platform::set_position(std::string const& label, fw::LogicalPosition position)
{
    WITH_WINDOW(label)
    w.position = { int32_t(std::lround(position.x * w.scale)), int32_t(std::lround(position.y * w.scale)) };
    return {};
}

fw::Result<bool> Platform::is_maximized(std::string const& label) const
{
    return field(label, &WindowState::maximized);
}

fw::Result<bool> Platform::is_minimized(std::string const& label) const
{
    return field(label, &WindowState::minimized);
}

fw::Result<bool> Platform::is_fullscreen(std::string const& label) const
{
    return field(label, &WindowState::fullscreen);
}

fw::Result<bool> Platform::is_visible(std::string const& label) const
{
    return field(label, &WindowState::visible);
}

fw::Result<bool> Platform::is_focused(std::string const& label) const
{
    return field(label, &WindowState::focused);
}

fw::Result<double> Platform::scale_factor(std::string const& label) const
{
    return field(label, &WindowState::scale);
}

fw::Result<fw::PhysicalPosition> Platform::outer_position(std::string const& label) const
{
    return field(label, &WindowState::position);
}

fw::Result<fw::PhysicalSize> Platform::inner_size(std::string const& label) const
{
    return field(label, &WindowState::size);
}

fw::Result<fw::PhysicalSize> Platform::outer_size(std::string const& label) const
{
    // Headless windows have no frame, so the outer and inner sizes are the same stored value.
    return field(label, &WindowState::size);
}

fw::Result<void> Platform::eval(std::string const& label, std::string const& script)
{
    // The script goes to the page at once, without passing through the queue.
    WITH_WINDOW(label)
    w.page->evaluate(script);
    return {};
}

#undef WITH_WINDOW

std::optional<fw::Monitor> Platform::primary_monitor() const
{
    // The first monitor is the primary one.
    if (m_monitors.empty())
        return std::nullopt;
    return m_monitors.front();
}

fw::Result<void> Platform::create_tray(fw::TrayOptions const& options)
{
    // Tray ids are unique, and a duplicate fails without replacing the existing tray.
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
    // erase returns how many entries went, so 0 means an unknown id.
    if (m_trays.erase(id) == 0)
        return fw::error("tray icon not found: " + id);
    return {};
}

void Platform::message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done)
{
    m_message_dialogs.push_back(options);
    m_waiting_message.push_back(std::move(done));
    run_pending_dialogs();
}

void Platform::file_dialog(
    fw::FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
{
    m_file_dialogs.push_back(options);
    m_waiting_file.push_back(std::move(done));
    run_pending_dialogs();
}

void Platform::answer_message_dialog(bool answer)
{
    m_message_answers.push_back(answer);
    run_pending_dialogs();
}

void Platform::answer_file_dialog(std::optional<std::vector<std::filesystem::path>> answer)
{
    m_file_answers.push_back(std::move(answer));
    run_pending_dialogs();
}

void Platform::run_pending_dialogs()
{
    // Answers are paired in arrival order, per dialog kind. Unmatched answers wait for the next
    // request.
    while (!m_waiting_message.empty() && !m_message_answers.empty()) {
        auto done = std::move(m_waiting_message.front());
        m_waiting_message.pop_front();
        bool answer = m_message_answers.front();
        m_message_answers.pop_front();
        post([done = std::move(done), answer] { done(answer); });
    }
    while (!m_waiting_file.empty() && !m_file_answers.empty()) {
        auto done = std::move(m_waiting_file.front());
        m_waiting_file.pop_front();
        auto answer = std::move(m_file_answers.front());
        m_file_answers.pop_front();
        post([done = std::move(done), answer = std::move(answer)] { done(answer); });
    }
}

fw::Result<void> Platform::notify(fw::Notification const& notification)
{
    // While a test has set an error, every notification fails and nothing is recorded.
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

fw::Result<void> Platform::open_external(std::string const& target)
{
    // While a test has set an error, every open fails and nothing is recorded.
    if (m_open_error)
        return fw::error(*m_open_error);
    m_opened.push_back(target);
    return {};
}

std::optional<std::filesystem::path> Platform::user_dir(fw::UserDir dir) const
{
    return fw::xdg_user_dir(dir);
}

void Platform::emit(fw::WindowEvent const& event)
{
    if (m_host)
        m_host->on_window_event(event);
}

void Platform::user_close(std::string const& label)
{
    // Only the request is emitted. The window stays until the host destroys it.
    if (m_windows.contains(label))
        emit(fw::WindowEvent { fw::WindowEventKind::CloseRequested, label });
}

void Platform::user_focus(std::string const& label, bool focused)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    // Unlike set_focus, this leaves every other window's focus flag as it is.
    it->second.focused = focused;
    emit(fw::WindowEvent { focused ? fw::WindowEventKind::Focused : fw::WindowEventKind::Unfocused, label });
}

void Platform::user_move(std::string const& label, fw::PhysicalPosition position)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    // The physical position is stored as given, with no scaling.
    it->second.position = position;
    fw::WindowEvent event { fw::WindowEventKind::Moved, label };
    event.position = position;
    emit(event);
}

void Platform::user_resize(std::string const& label, fw::PhysicalSize size)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    // The physical size is stored as given, with no scaling and no minimum clamp.
    it->second.size = size;
    fw::WindowEvent event { fw::WindowEventKind::Resized, label };
    event.size = size;
    emit(event);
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

WindowState* Platform::window(std::string const& label)
{
    auto it = m_windows.find(label);
    // The pointer stays valid until the window is destroyed.
    return it == m_windows.end() ? nullptr : &it->second;
}

FakePage* Platform::page(std::string const& label)
{
    auto* w = window(label);
    return w ? w->page.get() : nullptr;
}

}
