/*
 * Holds every setting for making a window and its webview as plain fields with defaults. The
 * defaulted == compares two settings member by member, so any field added joins the comparison,
 * and its type must itself be comparable.
 */
#pragma once

#include "framework/geometry.h"
#include "framework/image.h"

#include <optional>
#include <string>

namespace fw {

enum class BackgroundThrottling {
    Disabled,
    Suspend,
    Throttle,
};

// How a window and its webview are made. Defaults are the framework's.
struct WindowOptions {
    std::string label;
    std::string url { "index.html" }; // a path of the program's own origin
    std::string title;
    double width { 800 };
    double height { 600 };
    // An empty optional tells an unset size or position apart from a zero one.
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center { false };
    BackgroundThrottling background_throttling { BackgroundThrottling::Throttle };
    bool create { true };
    bool visible { true };
    bool focus { true };
    bool focusable { true };
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { true };
    bool shadow { true };
    bool drag_drop_enabled { true };
    bool fullscreen { false };
    bool maximized { false };
    bool transparent { false };
    bool always_on_top { false };
    bool always_on_bottom { false };
    bool skip_taskbar { false };
    bool visible_on_all_workspaces { false };
    bool content_protected { false };
    bool incognito { false };
    bool zoom_hotkeys_enabled { false };
    bool use_https_scheme { false };
    // Part of the comparison too, so two options that differ only in their icon are unequal.
    std::optional<Image> icon;

    bool operator==(WindowOptions const&) const = default;
};

}
