#include "platform/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvane::platform {

namespace {
std::atomic<std::thread::id> g_main_thread{};
}

void adopt_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> work) {
  // An idle source of its own rather than g_main_context_invoke, which runs
  // the work on the calling thread whenever no one holds the context at
  // that moment (between two iterations of a loop driven by hand).
  auto* held = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        // Nothing thrown may unwind into the loop; work that fails is
        // dropped, as a failed emit is.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace orvane::platform
