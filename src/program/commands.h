#pragma once

#include "framework/app.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace lumivane {

// Set once the main window's page has rendered; read by the start-up watchdog (acquire loads).
extern std::atomic<bool> PAGE_READY;

// The program's own commands; false when the name is none of them (the framework then answers
// "Command NAME not found"). Main-thread commands have replied when it returns; set_menu_bar and
// export_pdf reply later from their tasks, set_app_icon once its image is decoded on a worker.
bool dispatch_command(fw::App& app, fw::Invocation& invocation);

// set_app_icon keeps no more than this on either side: the largest a desktop draws a window icon.
inline constexpr uint32_t APP_ICON_MAX_SIDE = 256;

// The desktop sound reminder_sound plays (freedesktop sound naming).
inline constexpr char const* REMINDER_SOUND = "message-new-instant";

// The store toast: on this host it goes to the desktop's notification server. Runs on a worker.
void show_store_toast(fw::App& app, std::string title, std::string body, std::string app_id);

}
