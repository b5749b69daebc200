#pragma once

#include "framework/app.h"

#include <string>

namespace lumivane {

// The texts of the notification-area icon, the second argument of set_menu_bar.
struct Labels {
    std::string open;
    std::string quit;
    std::string tooltip;
};

// One icon per process, found by this id.
inline constexpr char const* TRAY_ID = "lumivane";

// Reads Labels from JSON: the three texts are required, other keys ignored; duplicates lists the
// keys the body gave twice inside the record. Else the JSON reader's description.
fw::Result<Labels> read_labels(fw::Json const& value, std::vector<std::string> const& duplicates);

// The icon's menu: "open", a separator, "quit".
std::vector<fw::MenuItem> tray_menu(Labels const& labels);

// The menu-bar commands; each answers its invocation.
void set_menu_bar(fw::App& app, fw::Invocation& invocation); // runs on a worker
void menu_bar_count(fw::App& app, fw::Invocation& invocation);
void menu_bar_hide(fw::App& app, fw::Invocation& invocation);
void menu_bar_open_main(fw::App& app, fw::Invocation& invocation);

}
