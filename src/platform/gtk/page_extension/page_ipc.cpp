// Runs inside the engine's page processes. It gives the top frame of each page one function,
// `post(text, done)`, that hands a text to the host as a user message and calls done(ok, text) with
// the host's answer: the shortest way a page's call reaches the host. The bridge takes the function
// for itself before any page script runs; which page, origin and key a message carries is for the
// host to check, as with every other way in.

#include <webkit2/webkit-web-extension.h>

#include "framework/bridge_script.h"
#include "platform/gtk/page_protocol.h"

namespace {

void call_done(JSCValue* done, bool ok, JSCValue* text)
{
    auto* context = jsc_value_get_context(done);
    auto* flag = jsc_value_new_boolean(context, ok);
    auto* result = jsc_value_function_call(done, JSC_TYPE_VALUE, flag, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
    // A throwing callback must not leave its exception for the next call to trip over.
    jsc_context_clear_exception(context);
    g_object_unref(flag);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* done = static_cast<JSCValue*>(data);
    auto* context = jsc_value_get_context(done);
    GError* error = nullptr;
    auto* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    bool ok = false;
    JSCValue* text = nullptr;
    if (reply) {
        auto* parameters = webkit_user_message_get_parameters(reply);
        // Answers come as bytes, a refusal of the whole message as a string.
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) {
            auto* bytes = g_variant_get_data_as_bytes(parameters);
            text = jsc_value_new_string_from_bytes(context, bytes);
            g_bytes_unref(bytes);
            ok = true;
        } else if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
            text = jsc_value_new_string(context, g_variant_get_string(parameters, nullptr));
        }
        g_object_unref(reply);
    } else {
        text = jsc_value_new_string(context, error ? error->message : "the host did not answer");
        g_clear_error(&error);
    }
    if (!text)
        text = jsc_value_new_string(context, "the host did not answer");
    call_done(done, ok, text);
    g_object_unref(text);
    g_object_unref(done);
}

void post(JSCValue* text, JSCValue* done, gpointer page)
{
    if (!jsc_value_is_string(text) || !jsc_value_is_function(done))
        return;
    auto* bytes = jsc_value_to_string_as_bytes(text);
    auto* parameters = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
    g_bytes_unref(bytes);
    auto* message = webkit_user_message_new(gtk::PAGE_IPC_MESSAGE, parameters);
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, on_reply, g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* function = jsc_value_new_function(
        context, "post", G_CALLBACK(post), page, nullptr, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    auto* global = jsc_context_get_global_object(context);
    // Configurable, so the bridge can take it away from the page's own scripts.
    jsc_value_object_define_property_data(
        global, fw::IPC_POST_GLOBAL, static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE), function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*)
{
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
