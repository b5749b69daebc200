#pragma once

// What the framework needs of the operating system. A backend implements Platform and calls
// back into PlatformHost; the program never sees either directly.

#include "framework/geometry.h"
#include "framework/image.h"
#include "framework/result.h"
#include "framework/window_options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fw {

using Bytes = std::vector<uint8_t>;

// The program's own origin. Stored page data belongs to it, so it never changes.
inline constexpr char const* APP_SCHEME = "lumivane-app";
inline constexpr char const* APP_ORIGIN = "lumivane-app://localhost";
inline constexpr char const* IPC_SCHEME = "ipc";
// Bigger IPC bodies are refused; a backend stops reading one just past this size.
inline constexpr size_t MAX_IPC_BODY = 64 * 1024 * 1024;

enum class WindowEventKind {
    CloseRequested,
    Destroyed,
    Focused,
    Unfocused,
    Moved,
    Resized,
    ScaleFactorChanged,
};

struct WindowEvent {
    WindowEvent(WindowEventKind kind_, std::string label_)
        : kind(kind_)
        , label(std::move(label_))
    {
    }
    WindowEventKind kind;
    std::string label;
    PhysicalPosition position {}; // Moved
    PhysicalSize size {}; // Resized
    double scale_factor { 1 }; // ScaleFactorChanged

    // Only meaningful for CloseRequested: a handler may keep the window open.
    void prevent_close() const { m_close_prevented = true; }
    bool close_prevented() const { return m_close_prevented; }

private:
    mutable bool m_close_prevented { false };
};

// One request of a page to the host, as the backend received it.
struct IpcMessage {
    std::string window_label;
    std::string origin; // scheme://host[:port] of the calling page
    bool top_frame { true }; // false when the caller is a subframe
    std::string invoke_key; // as presented by the page (may be empty or wrong)
    std::string command;
    std::string content_type; // "application/json" or anything else for raw bytes
    std::map<std::string, std::string> headers;
    Bytes body;
};

struct IpcAnswer {
    bool ok { true };
    std::string json; // the reply or the rejection value, as JSON text
};

struct AssetResponse {
    int status { 200 };
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
};

enum class MouseButton {
    Left,
    Right,
    Middle,
};

enum class ButtonState {
    Up,
    Down,
};

struct TrayEvent {
    enum class Kind {
        Click,
        DoubleClick,
        Enter,
        Move,
        Leave,
    };
    Kind kind { Kind::Click };
    std::string id;
    MouseButton button { MouseButton::Left };
    ButtonState state { ButtonState::Up };
    PhysicalPosition position;
    PhysicalRect rect; // the icon's rectangle in physical pixels
};

struct MenuItem {
    std::string id;
    std::string text;
    bool separator { false };
    bool enabled { true };
    bool operator==(MenuItem const&) const = default;
};

struct TrayOptions {
    std::string id;
    Image icon;
    std::string tooltip;
    std::vector<MenuItem> menu;
    bool menu_on_left_click { false };
};

enum class MessageLevel {
    Info,
    Warning,
    Error,
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageLevel level { MessageLevel::Info };
    std::string ok_label { "OK" };
    std::optional<std::string> cancel_label; // two buttons when set
    std::optional<std::string> parent_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    enum class Kind {
        Open,
        Save,
        Folder,
    };
    Kind kind { Kind::Open };
    std::string title;
    std::optional<std::filesystem::path> default_path;
    std::vector<FileFilter> filters;
    bool multiple { false };
    std::optional<std::string> parent_label;
};

struct Notification {
    std::string title;
    std::string body;
    std::optional<std::string> sound;
    std::optional<std::string> icon;
};

enum class UserDir {
    Home,
    Config,
    Cache,
    Data,
    Runtime,
    Temp,
    Download,
    Document,
    Desktop,
    Picture,
    Audio,
    Video,
    Public,
    Template,
};

class PlatformHost {
public:
    virtual ~PlatformHost() = default;
    virtual AssetResponse on_asset_request(std::string const& window_label, std::string const& path) = 0;
    // The answer may come later and from any thread; the backend delivers it on the main thread.
    virtual void on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer) = 0;
    virtual void on_window_event(WindowEvent const& event) = 0;
    virtual void on_tray_event(TrayEvent const& event) = 0;
    virtual void on_menu_event(std::string const& id) = 0;
};

// What one webview needs besides its window's options.
struct WebviewSetup {
    std::vector<std::string> init_scripts; // run at document start in the top frame, in order
    std::filesystem::path data_directory; // persistent page data of the program's origin
    std::filesystem::path cache_directory;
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
    virtual Result<void> set_size(std::string const& label, LogicalSize size) = 0;
    virtual Result<void> set_position(std::string const& label, LogicalPosition position) = 0;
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
    // Opens a URL or a file with the desktop's default handler.
    virtual Result<void> open_external(std::string const& target) = 0;
    // Most preferred first, as names such as "de-DE".
    virtual std::vector<std::string> preferred_languages() const = 0;
    virtual std::optional<std::filesystem::path> user_dir(UserDir dir) const = 0;
};

}
