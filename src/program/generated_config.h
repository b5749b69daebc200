#pragma once

#include "framework/app_context.h"

#include <cstdint>
#include <span>
#include <string>

namespace lumivane::generated {

struct PackageTexts {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Constants generated from config/ at build time.
fw::Config config();
PackageTexts package_texts();
fw::Image default_window_icon();
// The notification-area icon, a 32 x 32 RGBA PNG file.
std::span<uint8_t const> tray_icon_png();
fw::PermissionTables permission_tables();

}
