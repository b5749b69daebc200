#pragma once

// The scripts components inject into the host's pages before the pages' own, built from
// web/services/host/page-scripts and embedded at build time.

#include <string_view>

namespace fw::page_scripts {

// alert() and confirm() as the host's message boxes.
extern std::string_view const DIALOG;
// The page's Notification, sent through the notification component.
extern std::string_view const NOTIFICATION;
// Link clicks that open a new window go to the system's handler.
extern std::string_view const OPENER;

}
