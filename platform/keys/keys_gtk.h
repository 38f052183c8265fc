#pragma once
// The keys a web-app window takes before its page sees them (reload, zoom,
// history, print, find, full screen, close), Ctrl+wheel zoom, and the
// mouse's back and forward buttons.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/gtk/gobject_ptr.h"
#include "platform/keys/keys.h"

namespace orvane::platform {

class FindBar;

class Accelerators {
 public:
  // `find` outlives this. `zoomed` hears every zoom change made here.
  Accelerators(GtkWindow* window, WebKitWebView* view, FindBar& find,
               std::function<void(double)> zoomed = {});
  ~Accelerators();
  Accelerators(const Accelerators&) = delete;
  Accelerators& operator=(const Accelerators&) = delete;

 private:
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  bool run(KeyAction action);
  void zoom_to(double level);
  void zoom_by(int steps);
  void go(int direction);
  void print();
  void close_later();

  GObjectPtr<GtkWindow> m_window;
  GObjectPtr<WebKitWebView> m_view;
  FindBar& m_find;
  std::function<void(double)> m_zoomed;
  double m_scrolled = 0;  // smooth-scroll distance not yet turned into a step
  guint m_history = 0;    // a back or forward step waiting for the main loop
  int m_direction = 0;
  guint m_close = 0;  // a close waiting for the main loop
  bool m_full_screen = false;
  GtkWidget* m_print_dialog = nullptr;  // weak: cleared when it goes
};

}  // namespace orvane::platform
