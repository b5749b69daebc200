/*
 * Declares accessors that return, by value, the program's framework configuration, its package
 * texts, a default window icon and the permission tables.
 */
#pragma once

#include "framework/app_context.h"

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
fw::PermissionTables permission_tables();

}
