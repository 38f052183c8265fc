#include "platform/keys/keys_gtk.h"

#include <cmath>

namespace orvane::platform {

Accelerators::Accelerators(GtkWindow* window, WebKitWebView* view)
    : m_window(retain(window)), m_view(retain(view)) {
  // A toplevel's own key-press handler runs before the one that hands the
  // key to the focused child, the web view: a page cannot swallow these.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  // Ahead of the view's class handler, which would scroll the page.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), this);
}

Accelerators::~Accelerators() {
  if (m_history) g_source_remove(m_history);
  g_signal_handlers_disconnect_by_data(m_window.get(), this);
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

gboolean Accelerators::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  KeyModifiers modifiers{(event->state & GDK_CONTROL_MASK) != 0,
                         (event->state & GDK_SHIFT_MASK) != 0, (event->state & GDK_MOD1_MASK) != 0};
  return static_cast<Accelerators*>(data)->run(key_action(event->keyval, modifiers));
}

gboolean Accelerators::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<Accelerators*>(data);
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      self->zoom_by(1);
      break;
    case GDK_SCROLL_DOWN:
      self->zoom_by(-1);
      break;
    case GDK_SCROLL_SMOOTH: {
      // A touchpad sends many small deltas; one step per notch's worth.
      self->m_scrolled += event->delta_y;
      int steps = int(std::trunc(self->m_scrolled));
      if (steps != 0) {
        self->m_scrolled -= steps;
        self->zoom_by(-steps);
      }
      break;
    }
    default:
      break;
  }
  return TRUE;
}

void Accelerators::zoom_by(int steps) {
  WebKitWebView* view = m_view.get();
  webkit_web_view_set_zoom_level(view, zoom_step(webkit_web_view_get_zoom_level(view), steps));
}

void Accelerators::go(int direction) {
  // Asked for from inside the key event, the engine moves its history list
  // but may leave the page where it was; from the main loop it goes.
  if (m_history) g_source_remove(m_history);
  m_direction = direction;
  m_history = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Accelerators*>(data);
        self->m_history = 0;
        WebKitWebView* view = self->m_view.get();
        if (self->m_direction < 0 && webkit_web_view_can_go_back(view))
          webkit_web_view_go_back(view);
        else if (self->m_direction > 0 && webkit_web_view_can_go_forward(view))
          webkit_web_view_go_forward(view);
        return G_SOURCE_REMOVE;
      },
      this);
}

bool Accelerators::run(KeyAction action) {
  WebKitWebView* view = m_view.get();
  switch (action) {
    case KeyAction::None:
      return false;
    case KeyAction::Reload:
      webkit_web_view_reload(view);
      return true;
    case KeyAction::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(view);
      return true;
    case KeyAction::ZoomIn:
      zoom_by(1);
      return true;
    case KeyAction::ZoomOut:
      zoom_by(-1);
      return true;
    case KeyAction::ZoomReset:
      webkit_web_view_set_zoom_level(view, 1.0);
      return true;
    case KeyAction::Back:
      go(-1);
      return true;
    case KeyAction::Forward:
      go(1);
      return true;
  }
  return false;
}

}  // namespace orvane::platform
