#pragma once

// An in-memory, scripted backend: the whole program runs on it in tests, with fake pages that
// call commands and receive events the way real pages do. One file per concept: loop, windows,
// fake_page, tray, dialogs, system.

#include "framework/platform.h"
#include "framework/task_queue.h"
#include "platform/headless/fake_page.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace headless {

struct WindowState {
    fw::WindowOptions options;
    bool visible { false };
    bool minimized { false };
    bool maximized { false };
    bool fullscreen { false };
    bool focused { false };
    double scale { 1.0 };
    fw::PhysicalPosition position;
    fw::PhysicalSize size;
    std::optional<fw::Image> icon;
    std::unique_ptr<FakePage> page;
};

// The window operations a test can make fail.
enum class WindowOperation {
    Create, // of any window
    Destroy,
    SetFocus,
    Show,
    Hide,
    SetSize,
    SetPosition,
    IsMaximized,
    IsMinimized,
    IsFullscreen,
    IsVisible,
    IsFocused,
    ScaleFactor,
    OuterPosition,
    InnerSize,
    OuterSize,
};

struct TrayState {
    fw::TrayOptions options;
};

// The tray operations a test can make fail.
enum class TrayOperation {
    Create,
    SetTooltip,
    SetMenu,
    Remove,
};

class Platform final : public fw::Platform {
public:
    Platform();
    ~Platform() override;

    // --- fw::Platform ---
    void set_host(fw::PlatformHost* host) override { m_host = host; }
    int run(std::function<void()> on_ready) override;
    void exit(int code) override;
    void post(std::function<void()> task) override;
    bool on_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
    fw::Result<void> create_window(fw::WindowOptions const& options, fw::WebviewSetup const& webview) override;
    bool has_window(std::string const& label) const override;
    std::vector<std::string> window_labels() const override;
    fw::Result<void> destroy_window(std::string const& label) override;
    fw::Result<void> show(std::string const& label) override;
    fw::Result<void> hide(std::string const& label) override;
    fw::Result<void> unminimize(std::string const& label) override;
    fw::Result<void> set_focus(std::string const& label) override;
    fw::Result<void> set_maximized(std::string const& label, bool maximized) override;
    fw::Result<void> set_title(std::string const& label, std::string const& title) override;
    fw::Result<void> set_icon(std::string const& label, fw::Image const& icon) override;
    fw::Result<std::shared_ptr<fw::PreparedIcon const>> prepare_icon(fw::Image const& icon) const override;
    fw::Result<void> set_icon(std::string const& label, fw::PreparedIcon const& icon) override;
    fw::Result<void> set_size(std::string const& label, fw::LogicalSize size) override;
    fw::Result<void> set_position(std::string const& label, fw::LogicalPosition position) override;
    // Fails as SetPosition does.
    fw::Result<void> set_physical_position(std::string const& label, fw::PhysicalPosition position) override;
    fw::Result<bool> is_maximized(std::string const& label) const override;
    fw::Result<bool> is_minimized(std::string const& label) const override;
    fw::Result<bool> is_fullscreen(std::string const& label) const override;
    fw::Result<bool> is_visible(std::string const& label) const override;
    fw::Result<bool> is_focused(std::string const& label) const override;
    fw::Result<double> scale_factor(std::string const& label) const override;
    fw::Result<fw::PhysicalPosition> outer_position(std::string const& label) const override;
    fw::Result<fw::PhysicalSize> inner_size(std::string const& label) const override;
    fw::Result<fw::PhysicalSize> outer_size(std::string const& label) const override;
    fw::Result<void> eval(std::string const& label, std::string const& script) override;
    std::vector<fw::Monitor> monitors() const override { return m_monitors; }
    std::optional<fw::Monitor> primary_monitor() const override;
    fw::Result<void> create_tray(fw::TrayOptions const& options) override;
    bool has_tray(std::string const& id) const override { return m_trays.contains(id); }
    fw::Result<void> set_tray_tooltip(std::string const& id, std::string const& tooltip) override;
    fw::Result<void> set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu) override;
    fw::Result<void> remove_tray(std::string const& id) override;
    void message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done) override;
    void file_dialog(fw::FileDialogOptions const& options,
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    fw::Result<void> notify(fw::Notification const& notification) override;
    fw::Result<void> play_sound(std::string const& name) override;
    fw::Result<void> open_external(fw::OpenTarget const& target) override;
    std::vector<std::string> preferred_languages() const override { return m_languages; }
    std::optional<std::filesystem::path> user_dir(fw::UserDir dir) const override;

    // --- scripting ---
    // Runs inside the loop once the program's ready step is done; it drives the test.
    void set_script(std::function<void(Platform&)> script) { m_script = std::move(script); }
    // Runs queued closures on the calling (main) thread until none is left.
    void pump();
    // Pumps until pred holds or the wait runs out (real time; a guard, not a measurement).
    bool pump_until(std::function<bool()> const& pred, int timeout_ms = 5000);
    bool exited() const { return m_exit_code.has_value(); }

    void set_monitors(std::vector<fw::Monitor> monitors) { m_monitors = std::move(monitors); }
    void set_languages(std::vector<std::string> languages) { m_languages = std::move(languages); }
    void set_open_external_error(std::optional<std::string> error) { m_open_error = std::move(error); }
    void set_notify_error(std::optional<std::string> error) { m_notify_error = std::move(error); }
    // Makes the operation fail with the text on every window until cleared (nothing clears it).
    void set_window_error(WindowOperation operation, std::optional<std::string> error);
    // Likewise for every tray icon.
    void set_tray_error(TrayOperation operation, std::optional<std::string> error);
    // Answers of the next dialogs, in order; a dialog without a scripted answer waits for one.
    void answer_message_dialog(bool answer);
    void answer_file_dialog(std::optional<std::vector<std::filesystem::path>> answer);

    // User actions.
    void user_close(std::string const& label);
    void user_focus(std::string const& label, bool focused);
    void user_move(std::string const& label, fw::PhysicalPosition position);
    void user_resize(std::string const& label, fw::PhysicalSize size);
    void user_tray_event(fw::TrayEvent const& event);
    void user_menu_click(std::string const& id);

    // What happened.
    WindowState* window(std::string const& label);
    FakePage* page(std::string const& label);
    std::vector<fw::MessageDialogOptions> const& message_dialogs() const { return m_message_dialogs; }
    std::vector<fw::FileDialogOptions> const& file_dialogs() const { return m_file_dialogs; }
    std::vector<fw::Notification> const& notifications() const { return m_notifications; }
    // What was handed to the desktop's handler: its text, or the target with its kind.
    std::vector<std::string> opened() const;
    std::vector<fw::OpenTarget> const& opened_targets() const { return m_opened; }
    std::vector<std::string> const& sounds() const { return m_sounds; }
    std::map<std::string, TrayState> const& trays() const { return m_trays; }
    // How often a window was asked for, made or refused.
    size_t window_creations_tried() const { return m_window_creations; }
    fw::PlatformHost* host() const { return m_host; }

private:
    friend class FakePage;
    // The window an operation acts on: an error when it does not exist or the test made the
    // operation fail.
    fw::Result<WindowState*> target(std::string const& label, std::optional<WindowOperation> operation = {});
    // Applies apply to the window, unless target() refuses.
    template <typename Apply>
    fw::Result<void> change(std::string const& label, std::optional<WindowOperation> operation, Apply apply)
    {
        auto window = target(label, operation);
        if (!window)
            return fw::error(window.error());
        apply(**window);
        return {};
    }
    template <typename T>
    fw::Result<T> field(std::string const& label, WindowOperation operation, T WindowState::*member) const
    {
        auto window = const_cast<Platform*>(this)->target(label, operation);
        if (!window)
            return fw::error(window.error());
        return (*window)->*member;
    }
    void emit(fw::WindowEvent const& event);
    void run_pending_dialogs();

    fw::PlatformHost* m_host { nullptr };
    std::thread::id m_main_thread;
    fw::TaskQueue m_queue;
    std::optional<int> m_exit_code;
    std::function<void(Platform&)> m_script;

    std::map<std::string, WindowState> m_windows;
    std::vector<std::string> m_order;
    std::vector<fw::Monitor> m_monitors;
    std::vector<std::string> m_languages { "en-US" };
    std::map<std::string, TrayState> m_trays;

    std::deque<bool> m_message_answers;
    std::deque<std::optional<std::vector<std::filesystem::path>>> m_file_answers;
    std::deque<std::function<void(bool)>> m_waiting_message;
    std::deque<std::function<void(std::optional<std::vector<std::filesystem::path>>)>> m_waiting_file;
    std::vector<fw::MessageDialogOptions> m_message_dialogs;
    std::vector<fw::FileDialogOptions> m_file_dialogs;
    std::vector<fw::Notification> m_notifications;
    std::vector<fw::OpenTarget> m_opened;
    std::vector<std::string> m_sounds;
    std::optional<std::string> m_open_error;
    std::optional<std::string> m_notify_error;
    std::map<WindowOperation, std::string> m_window_errors;
    std::map<TrayOperation, std::string> m_tray_errors;
    size_t m_window_creations { 0 };
};

}
