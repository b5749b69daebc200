/*
 * Collects a program's components, event handlers, setup hook and invoke handler, then hands them
 * all to the App it builds. Each setter replaces any earlier value and returns the builder for
 * chaining.
 */
#include "framework/app.h"

#include "framework/bridge_script.h"
#include "framework/platform.h"
#include "framework/system.h"

namespace fw {

Builder::Builder(PlatformPtr platform)
    : m_platform(std::move(platform))
    , m_invoke_key(make_invoke_key())
{
    // The invoke key is made once per builder and baked into its bridge script.
    m_bridge_script = render_bridge_script("linux", CHANNEL_FETCH_COMMAND, m_invoke_key);
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::component(std::unique_ptr<Component> component)
{
    m_components.push_back(std::move(component));
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler)
{
    m_window_event_handler = handler;
    return *this;
}

Builder& Builder::on_tray_event(TrayEventHandler handler)
{
    m_tray_event_handler = handler;
    return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler)
{
    m_menu_event_handler = handler;
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_setup = hook;
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler)
{
    m_invoke_handler = handler;
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppContext context)
{
    if (!m_platform)
        return error("no platform to run on");
    // The builder is moved into the App, so it holds nothing afterwards. Components then set up in
    // registration order, and the first failure returns its text prefixed by the component's name.
    std::unique_ptr<App> app(new App(std::move(*this), std::move(context)));
    for (auto& component : app->m_components) {
        if (auto result = component->setup(*app); !result)
            return error(std::string(component->name()) + ": " + result.error());
    }
    return app;
}

}
