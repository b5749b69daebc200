#pragma once

// The GTK 3 + WebKitGTK 4.1 backend. Its methods live in one file per concept: loop.cpp,
// window.cpp, webview.cpp, ipc.cpp, monitors.cpp, tray.cpp, dialogs.cpp, notifications.cpp and
// system.cpp.

#include "framework/platform.h"
#include "framework/rate_limit.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/tray.h"

#include <chrono>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <webkit2/webkit2.h>

namespace gtk {

struct ScriptCalls;
struct PageReply;

struct NativeWindow {
    std::string label;
    fw::WindowOptions options;
    fw::WebviewSetup setup;
    GtkWidget* window { nullptr }; // a toplevel: GTK holds it until we destroy it
    WebKitWebView* view { nullptr }; // owned by the window
    GdkWindowState state {};
    std::optional<fw::PhysicalPosition> last_position;
    std::optional<fw::PhysicalSize> last_size;
    int last_scale { 1 };
    bool handed_to_automation { false };
    // The JSON calls of the page now in the view (ipc.cpp); a new document gets a new one.
    std::shared_ptr<ScriptCalls> script_calls;
    // The channel to the page process of the view's page (ipc.cpp), once it asked for one.
    std::shared_ptr<FrameChannel> channel;
    // Reloads after the page's process crashed (webview.cpp): a page that brings its process down
    // as it loads is not reloaded without end.
    fw::RateLimit crash_reloads { 3, std::chrono::minutes(1) };
};

class Backend final : public fw::Platform {
public:
    Backend();
    ~Backend() override;

    void set_host(fw::PlatformHost* host) override { m_host = host; }
    int run(std::function<void()> on_ready) override;
    void exit(int code) override;
    void post(std::function<void()> task) override;
    bool on_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }

    fw::Result<void> create_window(fw::WindowOptions const& options, fw::WebviewSetup const& webview) override;
    bool has_window(std::string const& label) const override;
    std::vector<std::string> window_labels() const override { return m_order; }
    fw::Result<void> destroy_window(std::string const& label) override;
    fw::Result<void> show(std::string const& label) override;
    fw::Result<void> hide(std::string const& label) override;
    fw::Result<void> unminimize(std::string const& label) override;
    fw::Result<void> set_focus(std::string const& label) override;
    fw::Result<void> set_maximized(std::string const& label, bool maximized) override;
    fw::Result<void> set_title(std::string const& label, std::string const& title) override;
    fw::Result<void> set_icon(std::string const& label, fw::Image const& icon) override;
    fw::Result<std::shared_ptr<fw::PreparedIcon const>> prepare_icon(fw::Image const& icon) const override;
    fw::Result<void> set_icon(std::string const& label, fw::PreparedIcon const& icon) override;
    fw::Result<void> set_size(std::string const& label, fw::LogicalSize size) override;
    fw::Result<void> set_position(std::string const& label, fw::LogicalPosition position) override;
    fw::Result<void> set_physical_position(std::string const& label, fw::PhysicalPosition position) override;
    fw::Result<bool> is_maximized(std::string const& label) const override;
    fw::Result<bool> is_minimized(std::string const& label) const override;
    fw::Result<bool> is_fullscreen(std::string const& label) const override;
    fw::Result<bool> is_visible(std::string const& label) const override;
    fw::Result<bool> is_focused(std::string const& label) const override;
    fw::Result<double> scale_factor(std::string const& label) const override;
    fw::Result<fw::PhysicalPosition> outer_position(std::string const& label) const override;
    fw::Result<fw::PhysicalSize> inner_size(std::string const& label) const override;
    fw::Result<fw::PhysicalSize> outer_size(std::string const& label) const override;
    fw::Result<void> eval(std::string const& label, std::string const& script) override;

    std::vector<fw::Monitor> monitors() const override;
    std::optional<fw::Monitor> primary_monitor() const override;

    fw::Result<void> create_tray(fw::TrayOptions const& options) override;
    bool has_tray(std::string const& id) const override { return m_trays.contains(id); }
    fw::Result<void> set_tray_tooltip(std::string const& id, std::string const& tooltip) override;
    fw::Result<void> set_tray_menu(std::string const& id, std::vector<fw::MenuItem> const& menu) override;
    fw::Result<void> remove_tray(std::string const& id) override;

    void message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done) override;
    void file_dialog(fw::FileDialogOptions const& options,
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;

    fw::Result<void> notify(fw::Notification const& notification) override;
    fw::Result<void> open_external(fw::OpenTarget const& target) override;
    std::vector<std::string> preferred_languages() const override;
    std::optional<std::filesystem::path> user_dir(fw::UserDir dir) const override;

    // Shared between the files of the backend.
    fw::PlatformHost* host() const { return m_host; }
    NativeWindow* find(std::string const& label) const;
    NativeWindow* find(WebKitWebView* view) const;
    void emit(fw::WindowEvent const& event);
    // Reports a move or a resize when the window's geometry changed since the last report.
    void report_geometry(NativeWindow& window);
    // Scheme handlers of the web context.
    void serve_asset(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request);
    // A new document in the view: the host drops what the old page registered.
    void page_committed(WebKitWebView* view);
    // The process of the view's page ended without the view: the window would stay blank.
    void page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
    // A message of JSON calls from the top frame of the page in view.
    void serve_page_ipc(WebKitWebView* view, WebKitUserMessage* message);
    // The page process of the view's page asks for a channel to send those messages over.
    void open_page_channel(WebKitWebView* view, WebKitUserMessage* message);
    void serve_page_message(WebKitWebView* view, GBytesPtr text, PageReply to);
    // Forgets the calls of the page a new document replaced: their answers go nowhere.
    void reset_script_calls(NativeWindow& window);
#ifdef LUMIVANE_AUTOMATION
    // A web view for the automation session: the program's windows first, then new ones.
    WebKitWebView* automation_web_view();
#endif

private:
    // window.cpp
    NativeWindow& build_window(fw::WindowOptions const& options, fw::WebviewSetup const& setup, bool automation);
    void connect_window_signals(NativeWindow& window);
    GtkWindow* parent_window(std::optional<std::string> const& label) const;

    // webview.cpp
    WebKitWebContext* web_context(fw::WebviewSetup const& setup);
    WebKitWebView* make_web_view(fw::WebviewSetup const& setup, bool transparent, bool automation);
    void load_page(NativeWindow& window);
    bool software_gl();

    fw::PlatformHost* m_host { nullptr };
    std::thread::id m_main_thread;
    std::optional<int> m_exit_code;
    std::map<std::string, std::unique_ptr<NativeWindow>> m_windows;
    std::vector<std::string> m_order;
    GObjectPtr<WebKitWebContext> m_context;
    std::optional<bool> m_software_gl;
    std::map<std::string, std::unique_ptr<TrayIcon>> m_trays;
    bool m_notify_ready { false };
};

fw::Error no_window(std::string const& label);

}
