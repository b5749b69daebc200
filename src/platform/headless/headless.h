#pragma once

// An in-memory, scripted backend: the whole program runs on it in tests, with fake pages that
// call commands and receive events the way real pages do.

#include "framework/json.h"
#include "framework/platform.h"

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

using fw::Json;

struct CallOptions {
    std::optional<std::string> key {}; // default: the key the bridge script carries
    std::optional<std::string> origin {}; // default: the program's own origin
    bool top_frame { true };
    std::map<std::string, std::string> headers {};
    // invoke_bytes only: the body's type (default: raw bytes).
    std::optional<std::string> content_type {};
};

// A call in flight; done once the host answered.
struct PendingCall {
    std::optional<fw::IpcAnswer> answer;
    bool done() const { return answer.has_value(); }
    bool ok() const { return answer && answer->ok; }
    Json value() const { return answer ? Json::parse(answer->json, nullptr, false) : Json(); }
};

struct ReceivedEvent {
    std::string event;
    Json payload;
};

class Platform;

// What a page of a window does: loads its URL through the asset protocol, calls commands,
// listens for events.
class FakePage {
public:
    FakePage(Platform& platform, std::string label);

    std::string const& label() const { return m_label; }
    fw::AssetResponse const& document() const { return m_document; }
    std::vector<std::string> const& init_scripts() const { return m_init_scripts; }
    // The invoke key found in the bridge script (empty when there is none).
    std::string bridge_key() const;

    fw::AssetResponse fetch(std::string const& path) const;
    std::shared_ptr<PendingCall> invoke(
        std::string const& command, Json args = Json::object(), CallOptions options = {});
    std::shared_ptr<PendingCall> invoke_bytes(std::string const& command, fw::Bytes body, CallOptions options = {});
    // Registers a handler the way the page's listen() does; returns the call.
    std::shared_ptr<PendingCall> listen(std::string const& event);
    std::vector<ReceivedEvent> const& events() const { return m_events; }
    std::vector<std::string> const& evaluated() const { return m_evaluated; }

private:
    friend class Platform;
    void load(std::string const& url, fw::WebviewSetup const& setup);
    void evaluate(std::string const& script);
    std::shared_ptr<PendingCall> send(fw::IpcMessage message);

    Platform& m_platform;
    std::string m_label;
    fw::AssetResponse m_document;
    std::vector<std::string> m_init_scripts;
    std::vector<ReceivedEvent> m_events;
    std::vector<std::string> m_evaluated;
    std::map<uint64_t, std::string> m_handlers;
    uint64_t m_next_handler { 1 };
};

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

struct TrayState {
    fw::TrayOptions options;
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
    fw::Result<void> set_size(std::string const& label, fw::LogicalSize size) override;
    fw::Result<void> set_position(std::string const& label, fw::LogicalPosition position) override;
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
    fw::Result<void> set_tray_tooltip(std::string const& id, std::string const& tooltip) override;
    fw::Result<void> set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu) override;
    fw::Result<void> remove_tray(std::string const& id) override;
    void message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done) override;
    void file_dialog(fw::FileDialogOptions const& options,
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    fw::Result<void> notify(fw::Notification const& notification) override;
    fw::Result<void> play_sound(std::string const& name) override;
    fw::Result<void> open_external(std::string const& target) override;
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
    std::vector<std::string> const& opened() const { return m_opened; }
    std::vector<std::string> const& sounds() const { return m_sounds; }
    std::map<std::string, TrayState> const& trays() const { return m_trays; }
    fw::PlatformHost* host() const { return m_host; }

private:
    friend class FakePage;
    template <typename T> fw::Result<T> field(std::string const& label, T WindowState::*member) const
    {
        auto it = m_windows.find(label);
        if (it == m_windows.end())
            return fw::error("window not found: " + label);
        return it->second.*member;
    }
    void emit(fw::WindowEvent const& event);
    void run_pending_dialogs();

    fw::PlatformHost* m_host { nullptr };
    std::thread::id m_main_thread;
    std::mutex m_queue_lock;
    std::condition_variable m_queue_wake;
    std::deque<std::function<void()>> m_queue;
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
    std::vector<std::string> m_opened;
    std::vector<std::string> m_sounds;
    std::optional<std::string> m_open_error;
    std::optional<std::string> m_notify_error;
};

}
