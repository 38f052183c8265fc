#pragma once
// Reload, zoom and history keys of a web-app window, taken before the page
// sees them, and Ctrl+wheel zoom.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/keys/keys.h"

namespace orvane::platform {

class Accelerators {
 public:
  Accelerators(GtkWindow* window, WebKitWebView* view);
  ~Accelerators();
  Accelerators(const Accelerators&) = delete;
  Accelerators& operator=(const Accelerators&) = delete;

 private:
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  bool run(KeyAction action);
  void zoom_by(int steps);
  void go(int direction);

  GObjectPtr<GtkWindow> m_window;
  GObjectPtr<WebKitWebView> m_view;
  double m_scrolled = 0;  // smooth-scroll distance not yet turned into a step
  guint m_history = 0;    // a back or forward step waiting for the main loop
  int m_direction = 0;
};

}  // namespace orvane::platform
