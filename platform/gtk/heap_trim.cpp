#include "platform/gtk/heap_trim.h"

#include <malloc.h>

#include "platform/gtk/main_thread.h"

namespace orvane::platform {

namespace {

// Process-wide and main-thread only: the release is the process's, not a
// window's, so no window's lifetime matters to it.
guint g_pending = 0;
unsigned g_done = 0;

gboolean trim(gpointer) {
  g_assert(on_main_thread());
  g_pending = 0;
  malloc_trim(0);
  ++g_done;
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  g_assert(on_main_thread());
  if (event != WEBKIT_LOAD_FINISHED || g_pending) return;
  // Low priority: after the paint and the answers that follow a load.
  g_pending = g_idle_add_full(G_PRIORITY_LOW, trim, nullptr, nullptr);
}

}  // namespace

void trim_heap_after_loads(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

unsigned heap_trims_done() {
  g_assert(on_main_thread());
  return g_done;
}

}  // namespace orvane::platform
