#pragma once

#include "framework/assets.h"
#include "framework/http_url.h"
#include "framework/image.h"
#include "framework/json.h"
#include "framework/permissions.h"
#include "framework/semver.h"
#include "framework/window_options.h"

#include <map>
#include <string>
#include <vector>

namespace fw {

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowOptions> windows;
    std::string content_security_policy;
    bool freeze_prototype { false };
    // The development endpoint as written, and as the context build parsed it.
    std::string dev_url_text;
    HttpUrl dev_url;
    std::string frontend_dist;
    std::vector<std::string> icons;
    // Component name -> its settings, in the order they were built.
    std::vector<std::pair<std::string, Json>> plugins;

    Json const* plugin_settings(std::string const& name) const
    {
        for (auto const& [key, value] : plugins)
            if (key == name)
                return &value;
        return nullptr;
    }
};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// The constant record the host is built from.
struct AppContext {
    Config config;
    WebAssets assets;
    Image default_window_icon;
    PackageInfo package_info;
    PermissionTables permissions;
};

}
