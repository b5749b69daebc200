#pragma once

#include "framework/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Who is calling: the window and whether the page is of the program's own origin.
struct Caller {
    std::string window_label;
    bool local { false };
    std::string url;
};

// Resolved permission data: which component commands each window may call, and with which scopes.
struct PermissionTables {
    struct Grant {
        std::string window_label;
        std::string command; // "plugin:fs|write_file"
    };
    std::vector<Grant> grants;
};

// Ok when the caller may run the component command; else the refusal text.
Result<void> check_command(PermissionTables const& tables, Caller const& caller, std::string_view command);

}
