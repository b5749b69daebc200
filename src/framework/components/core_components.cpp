/*
 * Builds the fixed list of core components, in order: the event, app and path components, then one
 * unsupported-commands component for each of the six names image, menu, resources, tray, webview
 * and window.
 */
#include "framework/components/core_components.h"

#include "framework/components/app_identity.h"
#include "framework/components/event.h"
#include "framework/components/path.h"
#include "framework/components/unsupported.h"

namespace fw {

std::vector<std::unique_ptr<Component>> core_components()
{
    std::vector<std::unique_ptr<Component>> out;
    out.push_back(std::make_unique<EventComponent>());
    out.push_back(std::make_unique<AppCommands>());
    out.push_back(std::make_unique<PathCommands>());
    for (auto const* name : { "image", "menu", "resources", "tray", "webview", "window" })
        out.push_back(std::make_unique<UnsupportedCommands>(name));
    return out;
}

}
