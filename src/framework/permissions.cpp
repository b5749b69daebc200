#include "framework/permissions.h"

namespace fw {

Result<void> check_command(PermissionTables const& tables, Caller const& caller, std::string_view command)
{
    if (caller.local) {
        for (auto const& grant : tables.grants)
            if (grant.window_label == caller.window_label && grant.command == command)
                return {};
    }
    return error("Command " + std::string(command) + " not allowed by ACL");
}

}
