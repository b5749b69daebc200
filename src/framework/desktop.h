#pragma once

// What the program, the framework and the backends all speak of: the program's origin, who calls,
// window and tray events, tray menus, dialog and notification options, the user's folders.

#include "framework/geometry.h"
#include "framework/image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fw {

using Bytes = std::vector<uint8_t>;

// The program's own origin. Stored page data belongs to it, so it never changes.
inline constexpr char const* APP_SCHEME = "lumivane-app";
inline constexpr char const* APP_ORIGIN = "lumivane-app://localhost";
inline constexpr char const* IPC_SCHEME = "ipc";

// Who is calling: the window, its webview and whether the page is of the program's own origin.
// A backend works it out once, when it translates a page's call; the framework only reads it.
struct Caller {
    std::string window_label;
    std::string webview_label;
    bool local { false };
    std::string url; // scheme://host[:port] of the calling page

    // The page of a window's one webview, whose origin is as the backend saw it.
    static Caller of_page(std::string const& window_label, std::string origin)
    {
        bool local = origin == APP_ORIGIN;
        return Caller { window_label, window_label, local, std::move(origin) };
    }
};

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

// What is opened outside the program, once the opener has decided what it is: a URL as given, or
// a normalised absolute path.
struct OpenTarget {
    enum class Kind {
        Url,
        Path,
    };
    Kind kind { Kind::Url };
    std::string text;
    bool operator==(OpenTarget const&) const = default;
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

}
