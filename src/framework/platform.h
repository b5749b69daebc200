#pragma once

// What the framework needs of the operating system. A backend implements Platform and calls
// back into PlatformHost. Only the framework and the backends include this header: the program
// reaches the desktop through fw::App, and its build refuses this header.
#ifndef LUMIVANE_PLATFORM_INTERFACE
#error "framework/platform.h belongs to the framework and its backends; the program goes through fw::App"
#endif

#include "framework/desktop.h"
#include "framework/result.h"
#include "framework/shared_bytes.h"
#include "framework/window_options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class App;

// Bigger IPC bodies are refused; a backend stops reading one just past this size.
inline constexpr size_t MAX_IPC_BODY = 64 * 1024 * 1024;

// One request of a page to the host, as the backend received it.
struct IpcMessage {
    Caller caller; // worked out by the backend from the window and its page's origin
    bool top_frame { true }; // false when the caller is a subframe
    std::string invoke_key; // as presented by the page (may be empty or wrong)
    std::string command;
    std::string content_type; // "application/json" or anything else for raw bytes
    std::map<std::string, std::string> headers;
    SharedBytes body; // may be a view into the message the page sent
};

struct IpcAnswer {
    bool ok { true };
    std::string json; // the reply or the rejection value, as JSON text
};

struct AssetResponse {
    int status { 200 };
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    SharedBytes body;
};

class PlatformHost {
public:
    virtual ~PlatformHost() = default;
    virtual AssetResponse on_asset_request(std::string_view window_label, std::string_view path) = 0;
    // The answer may come later and from any thread; the backend delivers it on the main thread.
    virtual void on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer) = 0;
    virtual void on_window_event(WindowEvent const& event) = 0;
    // A new document was committed in the window (first load, reload, navigation): the old page is
    // gone with everything it registered.
    virtual void on_page_committed(std::string const& window_label) { (void)window_label; }
    virtual void on_tray_event(TrayEvent const& event) = 0;
    virtual void on_menu_event(std::string const& id) = 0;
};

// What one webview needs besides its window's options.
struct WebviewSetup {
    std::vector<std::string> init_scripts; // run at document start in the top frame, in order
    std::filesystem::path data_directory; // persistent page data of the program's origin
    std::filesystem::path cache_directory;
};

// A window icon made ready for the platform (in the sizes a window shows) away from the main
// thread; a window takes it over at once.
struct PreparedIcon {
    virtual ~PreparedIcon() = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void set_host(PlatformHost* host) = 0;

    // Runs the event loop on the calling thread; on_ready runs once the loop is running.
    // Returns the code given to exit().
    virtual int run(std::function<void()> on_ready) = 0;
    virtual void exit(int code) = 0;
    // Thread-safe: queues a closure for the main thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool on_main_thread() const = 0;

    // Windows, by label. All on the main thread.
    virtual Result<void> create_window(WindowOptions const& options, WebviewSetup const& webview) = 0;
    virtual bool has_window(std::string const& label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    virtual Result<void> destroy_window(std::string const& label) = 0;
    virtual Result<void> show(std::string const& label) = 0;
    virtual Result<void> hide(std::string const& label) = 0;
    virtual Result<void> unminimize(std::string const& label) = 0;
    virtual Result<void> set_focus(std::string const& label) = 0;
    virtual Result<void> set_maximized(std::string const& label, bool maximized) = 0;
    virtual Result<void> set_title(std::string const& label, std::string const& title) = 0;
    virtual Result<void> set_icon(std::string const& label, Image const& icon) = 0;
    // The icon made ready for set_icon; on any thread. Fails as set_icon fails for such an icon.
    virtual Result<std::shared_ptr<PreparedIcon const>> prepare_icon(Image const& icon) const = 0;
    virtual Result<void> set_icon(std::string const& label, PreparedIcon const& icon) = 0;
    virtual Result<void> set_size(std::string const& label, LogicalSize size) = 0;
    virtual Result<void> set_position(std::string const& label, LogicalPosition position) = 0;
    virtual Result<void> set_physical_position(std::string const& label, PhysicalPosition position) = 0;
    virtual Result<bool> is_maximized(std::string const& label) const = 0;
    virtual Result<bool> is_minimized(std::string const& label) const = 0;
    virtual Result<bool> is_fullscreen(std::string const& label) const = 0;
    virtual Result<bool> is_visible(std::string const& label) const = 0;
    virtual Result<bool> is_focused(std::string const& label) const = 0;
    virtual Result<double> scale_factor(std::string const& label) const = 0;
    virtual Result<PhysicalPosition> outer_position(std::string const& label) const = 0;
    virtual Result<PhysicalSize> inner_size(std::string const& label) const = 0;
    virtual Result<PhysicalSize> outer_size(std::string const& label) const = 0;
    // Runs script in the window's page (used to deliver events and callbacks).
    virtual Result<void> eval(std::string const& label, std::string const& script) = 0;

    // Monitors in the system's enumeration order.
    virtual std::vector<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;

    // Notification-area icon.
    virtual Result<void> create_tray(TrayOptions const& options) = 0;
    virtual bool has_tray(std::string const& id) const = 0;
    virtual Result<void> set_tray_tooltip(std::string const& id, std::string const& tooltip) = 0;
    virtual Result<void> set_tray_menu(std::string const& id, std::vector<MenuItem> const& menu) = 0;
    virtual Result<void> remove_tray(std::string const& id) = 0;

    // Dialogs run on the main thread; done is called there, once.
    virtual void message_dialog(MessageDialogOptions const& options, std::function<void(bool)> done) = 0;
    virtual void file_dialog(
        FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
        = 0;

    virtual Result<void> notify(Notification const& notification) = 0;
    // Plays a desktop sound by its freedesktop name through the notification server; an error
    // where the desktop offers none.
    virtual Result<void> play_sound(std::string const& name) { return error("no sound service for " + name); }
    // Opens a target with the desktop's default handler, as the opener classified and admitted it:
    // a URL as given, a path as a file. The backend does not judge what the target is.
    virtual Result<void> open_external(OpenTarget const& target) = 0;
    // Most preferred first, as names such as "de-DE".
    virtual std::vector<std::string> preferred_languages() const = 0;
    virtual std::optional<std::filesystem::path> user_dir(UserDir dir) const = 0;
};

// The backend of an application, for the framework's own components.
Platform& platform_of(App& app);

}
