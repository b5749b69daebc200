#include "framework/bridge_script.h"
#include "framework/paths.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/page_protocol.h"
#include "platform/gtk/scheme_response.h"
#include "platform/gtk/web_extension_file.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace gtk {

// The page extension's shared object, carried by the program.
extern std::string_view const PAGE_EXTENSION;

namespace {

// User scripts reach only the program's own pages.
constexpr char const* APP_PAGES[] = { "lumivane-app://localhost/*", nullptr };

void on_app_request(WebKitURISchemeRequest* request, gpointer data)
{
    static_cast<Backend*>(data)->serve_asset(request);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data)
{
    static_cast<Backend*>(data)->serve_ipc(request);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
    auto const* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, PAGE_IPC_MESSAGE) == 0)
        static_cast<Backend*>(data)->serve_page_ipc(view, message);
    else if (g_strcmp0(name, PAGE_CHANNEL_MESSAGE) == 0)
        static_cast<Backend*>(data)->open_page_channel(view, message);
    else
        return FALSE;
    return TRUE;
}

// Page calls take the engine's shortest way when its page processes load our extension; without
// it they go over fetch, slower but checked the same.
void use_page_extension(WebKitWebContext* context)
{
    auto parent = fw::xdg_user_dir(fw::UserDir::Runtime);
    if (!parent) {
        // Without a runtime folder, the cache folder, which a new account may not have yet.
        parent = fw::xdg_user_dir(fw::UserDir::Cache);
        if (parent)
            g_mkdir_with_parents(parent->c_str(), 0700);
    }
    if (!parent) {
        std::fputs("lumivane: page calls go the slower way: no runtime or cache folder\n", stderr);
        return;
    }
    auto folder = place_web_extension(*parent, PAGE_EXTENSION);
    if (!folder) {
        std::fprintf(stderr, "lumivane: page calls go the slower way: %s\n", folder.error().c_str());
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, folder->c_str());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Pages open links outside through the opener, never in a window of their own.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !navigation_allowed(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        static_cast<Backend*>(data)->page_committed(view);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    static_cast<Backend*>(data)->page_process_ended(view, reason);
}

#ifdef LUMIVANE_AUTOMATION
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data)
{
    return static_cast<Backend*>(data)->automation_web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Lumivane");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void on_automation_view_close(WebKitWebView* view, gpointer data)
{
    // The driver ends its session by closing its views: the window goes with the view.
    auto* backend = static_cast<Backend*>(data);
    if (auto* window = backend->find(view))
        (void)backend->destroy_window(window->label);
}
#endif

}

namespace {

// The headers of an answer that carries nothing but its type. They are the same for every answer of
// that type, and WebKit only reads the headers it is handed (each answer holds a reference), so one
// set per type serves them all. Scheme requests come on the main thread only.
SoupMessageHeaders* type_headers(std::string const& content_type)
{
    static std::vector<std::pair<std::string, SoupMessageHeaders*>> known;
    for (auto const& [type, headers] : known)
        if (type == content_type)
            return soup_message_headers_ref(headers);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!content_type.empty())
        soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    known.emplace_back(content_type, headers);
    return soup_message_headers_ref(headers);
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, std::string const& content_type,
    std::vector<std::pair<std::string, std::string>> const& headers, GBytes* bytes)
{
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    if (!content_type.empty())
        webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The page sees the type among the answer's headers too (Response.headers).
    SoupMessageHeaders* soup_headers = nullptr;
    if (headers.empty()) {
        soup_headers = type_headers(content_type);
    } else {
        soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (auto const& [name, value] : headers)
            soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
        if (!content_type.empty())
            soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void release_owner(gpointer owner)
{
    delete static_cast<std::shared_ptr<void const>*>(owner);
}

}

void finish_request(WebKitURISchemeRequest* request, int status, std::string const& content_type,
    std::vector<std::pair<std::string, std::string>> const& headers, fw::Bytes const& body)
{
    GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    finish_with_bytes(request, status, content_type, headers, bytes.get());
}

void finish_request(WebKitURISchemeRequest* request, int status, std::string const& content_type,
    std::vector<std::pair<std::string, std::string>> const& headers, fw::SharedBytes const& body)
{
    GBytesPtr bytes(body.owner() ? g_bytes_new_with_free_func(
                        body.data(), body.size(), release_owner, new std::shared_ptr<void const>(body.owner()))
                                 : g_bytes_new_static(body.data(), body.size()));
    finish_with_bytes(request, status, content_type, headers, bytes.get());
}

WebKitWebContext* Backend::web_context(fw::WebviewSetup const& setup)
{
    if (m_context)
        return m_context.get();
    WebKitWebsiteDataManager* manager = nullptr;
    if (setup.data_directory.empty() || setup.cache_directory.empty()) {
        // Without a home folder nothing can persist.
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        manager = webkit_website_data_manager_new("base-data-directory", setup.data_directory.c_str(),
            "base-cache-directory", setup.cache_directory.c_str(), nullptr);
    }
    m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
    g_object_unref(manager);
    auto* context = m_context.get();
    // One document per window and no history to go back to: without a page cache a reloaded or
    // re-navigated page never finds its storage held by a suspended copy of itself (an open
    // IndexedDB upgrade there blocks every later open of that database).
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    auto* security = webkit_web_context_get_security_manager(context);
    for (char const* scheme : { fw::APP_SCHEME, fw::IPC_SCHEME }) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, fw::APP_SCHEME, on_app_request, this, nullptr);
    webkit_web_context_register_uri_scheme(context, fw::IPC_SCHEME, on_ipc_request, this, nullptr);
    use_page_extension(context);

#ifdef LUMIVANE_AUTOMATION
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
#endif
    return context;
}

bool Backend::software_gl()
{
    if (!m_software_gl)
        m_software_gl = gl_is_software_only(fw::process_env, DRI_DEVICES);
    return *m_software_gl;
}

WebKitWebView* Backend::make_web_view(fw::WebviewSetup const& setup, bool transparent, bool automation)
{
    auto* context = web_context(setup);
    auto* content = webkit_user_content_manager_new();
    for (auto const& source : setup.init_scripts) {
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, APP_PAGES, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
        content, "is-controlled-by-automation", gboolean(automation), nullptr));
    g_object_unref(content);

    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Without a GPU, composited drawing runs the whole GL pipeline on the CPU: the first page comes
    // later and each page process holds more memory, for the same pixels.
    if (!draws_composited(transparent, software_gl()))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    return view;
}

void Backend::page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason)
{
    // Only the program ends a page process on purpose, and then it wants it gone.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    auto* window = find(view);
    if (!window)
        return;
    // The engine ends a process that outgrew its memory limit: a new document starts small again.
    char const* what = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
    if (!window->crash_reloads.allow(std::chrono::steady_clock::now())) {
        std::fprintf(stderr,
            "lumivane: the page of window %s %s again; it was reloaded three times in the last minute, so it "
            "stays blank\n",
            window->label.c_str(), what);
        return;
    }
    std::fprintf(stderr, "lumivane: the page of window %s %s; reloading it\n", window->label.c_str(), what);
    // The same address, so the page comes back where it was.
    if (webkit_web_view_get_uri(view))
        webkit_web_view_reload(view);
    else
        load_page(*window);
}

void Backend::page_committed(WebKitWebView* view)
{
    auto* window = find(view);
    if (window) {
        reset_script_calls(*window);
        // What is still unread on the old document's channel is the old document's.
        window->channel.reset();
    }
    if (window && m_host)
        m_host->on_page_committed(window->label);
}

void Backend::load_page(NativeWindow& window)
{
    std::string path = window.options.url;
    if (!path.starts_with('/'))
        path = "/" + path;
    webkit_web_view_load_uri(window.view, (std::string(fw::APP_ORIGIN) + path).c_str());
}

void Backend::serve_asset(WebKitURISchemeRequest* request)
{
    auto* window = find(webkit_uri_scheme_request_get_web_view(request));
    char const* path = webkit_uri_scheme_request_get_path(request);
    if (!m_host) {
        finish_request(request, 503, "text/plain; charset=utf-8", {}, fw::Bytes {});
        return;
    }
    auto response = m_host->on_asset_request(
        window ? std::string_view(window->label) : std::string_view(), path && *path ? path : "/");
    finish_request(request, response.status, response.content_type, response.headers, response.body);
}

fw::Result<void> Backend::eval(std::string const& label, std::string const& script)
{
    auto* native = find(label);
    if (!native)
        return no_window(label);
    webkit_web_view_evaluate_javascript(
        native->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

#ifdef LUMIVANE_AUTOMATION
WebKitWebView* Backend::automation_web_view()
{
    for (auto const& label : m_order) {
        auto* window = find(label);
        if (!window->handed_to_automation) {
            window->handed_to_automation = true;
            g_signal_connect(window->view, "close", G_CALLBACK(on_automation_view_close), this);
            return window->view;
        }
    }
    if (m_order.empty())
        return nullptr;
    // More windows than the program made: they take the program's other window labels first, so that
    // they get those windows' permission sets.
    std::string label;
    for (char const* candidate : { "main", "panel" })
        if (!m_windows.contains(candidate)) {
            label = candidate;
            break;
        }
    for (int n = 1; label.empty(); ++n)
        if (!m_windows.contains("automation-" + std::to_string(n)))
            label = "automation-" + std::to_string(n);

    auto* first = find(m_order.front());
    fw::WebviewSetup setup = first->setup;
    auto label_script = std::ranges::find(setup.init_scripts, fw::render_window_script(first->label));
    if (label_script != setup.init_scripts.end())
        *label_script = fw::render_window_script(label);
    else
        setup.init_scripts.push_back(fw::render_window_script(label));
    fw::WindowOptions options;
    options.label = label;
    options.title = first->options.title;
    auto& window = build_window(options, setup, true);
    window.handed_to_automation = true;
    g_signal_connect(window.view, "close", G_CALLBACK(on_automation_view_close), this);
    gtk_widget_show(window.window);
    return window.view;
}
#endif

}
