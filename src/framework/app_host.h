#pragma once

// How the backend reaches an application: its calls land here and go on to the asset server,
// the IPC router and the handlers of the program.

#include "framework/app.h"
#include "framework/platform.h"

namespace fw {

// The backend's calls into the application.
class App::Host final : public PlatformHost {
public:
    explicit Host(App& app)
        : m_app(app)
    {
    }
    AssetResponse on_asset_request(std::string_view window_label, std::string_view path) override;
    void on_ipc(IpcMessage message, std::function<void(IpcAnswer)> answer) override;
    void on_window_event(WindowEvent const& event) override { m_app.on_window_event(event); }
    // The page's handlers went with its document; callback ids start again at 1 in the new page.
    void on_page_committed(std::string const& window_label) override { m_app.events().forget_window(window_label); }
    void on_tray_event(TrayEvent const& event) override
    {
        if (m_app.m_tray_event_handler)
            m_app.m_tray_event_handler(m_app, event);
    }
    void on_menu_event(std::string const& id) override
    {
        if (m_app.m_menu_event_handler)
            m_app.m_menu_event_handler(m_app, id);
    }

private:
    App& m_app;
};

}
