// The page extension: a module WebKit loads into the web process. It hands the app's own page each batch of
// events with its bytes as a Uint8Array, instead of a script source carrying them in base64, and tells the
// view it is there, page by page. It does nothing for any other page.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "../gobject_ptr.hpp"
#include "page_messages.hpp"

namespace {

namespace messages = k5::shell::page_messages;

// "k5://app/..." only; WebKit gives the scheme and host lower-cased.
constexpr const char kAppPrefix[] = "k5://app/";
// The page's main frame while it shows an app document, kept on the page from the moment its window is set up.
constexpr const char kAppFrame[] = "k5-app-frame";

bool shows_app(WebKitWebPage* page) {
    const char* uri = webkit_web_page_get_uri(page);
    return uri && std::strncmp(uri, kAppPrefix, sizeof kAppPrefix - 1) == 0;
}

using k5::shell::GPtr;
using VariantPtr = GPtr<GVariant, g_variant_unref>;

// Calls the bridge's window.__K5_DELIVER__(text, bytes) in the world the bridge runs in (the page's own).
void deliver(WebKitFrame* frame, GVariant* parameters) {
    GPtr<JSCContext> js(webkit_frame_get_js_context(frame));
    GPtr<JSCValue> function(jsc_context_get_value(js.get(), "__K5_DELIVER__"));
    if (!jsc_value_is_function(function.get())) return;
    VariantPtr text(g_variant_get_child_value(parameters, 0));
    VariantPtr bytes(g_variant_get_child_value(parameters, 1));
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(bytes.get(), &size, 1);
    GPtr<JSCValue> text_value(jsc_value_new_string(js.get(), g_variant_get_string(text.get(), nullptr)));
    // One copy, into memory of the engine's own: a buffer over outside memory would need the engine's
    // cage for byte arrays switched off, which the web process forbids (it ends the process).
    GPtr<JSCValue> array(jsc_value_new_typed_array(js.get(), JSC_TYPED_ARRAY_UINT8, size));
    if (size) {
        gsize room = 0;
        void* target = jsc_value_typed_array_get_data(array.get(), &room);
        if (!target || room != size) return;
        std::memcpy(target, data, size);
    }
    JSCValue* args[2] = {text_value.get(), array.get()};
    GPtr<JSCValue> result(jsc_value_function_callv(function.get(), 2, args));
    jsc_context_clear_exception(js.get());
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), messages::kEvents) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kAppFrame));
    if (frame && shows_app(page) && parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kEventsType)))
        deliver(frame, parameters);
    return TRUE;
}

// A new document of the app's page in the page's world: the bridge script is about to run there.
void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    if (!shows_app(page)) return g_object_set_data(G_OBJECT(page), kAppFrame, nullptr);
    g_object_set_data_full(G_OBJECT(page), kAppFrame, g_object_ref(frame), g_object_unref);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(messages::kReady, nullptr), nullptr, nullptr,
                                         nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_cleared),
                     nullptr);
}
