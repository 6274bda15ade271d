/*
 * Runs a function once on the GTK main thread by wrapping it in a heap-allocated idle source on
 * the default main context.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace k5::shell {

void run_on_main(std::function<void()> fn) {
    auto* job = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace k5::shell
