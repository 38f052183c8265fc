#include "platform/keys/keys_gtk.h"

#include <glib/gi18n.h>
#include <gtk/gtkunixprint.h>

#include <cmath>

#include "platform/gtk/find_bar.h"

namespace orvane::platform {

namespace {

KeyModifiers modifiers_of(guint state) {
  return {(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0,
          (state & GDK_MOD1_MASK) != 0};
}

// With a second layout active (Persian, say) Ctrl+F gives that layout's
// letter; the key is the same one, so it is read again in the first layout.
guint first_layout_keyval(GdkEventKey* event) {
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                           GdkModifierType(event->state), 0, &keyval, nullptr,
                                           nullptr, nullptr))
    return 0;
  return keyval;
}

// Runs the chosen print on the page once the dialog's answer is in; the
// operation keeps itself until the engine has finished with it.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* operation = WEBKIT_PRINT_OPERATION(data);
  if (response == GTK_RESPONSE_OK) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    GObjectPtr<GtkPrintSettings> settings = adopt(gtk_print_unix_dialog_get_settings(unix_dialog));
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
      gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation,
                                          gtk_print_unix_dialog_get_page_setup(unix_dialog));
    g_object_ref(operation);
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_print(operation);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

Accelerators::Accelerators(GtkWindow* window, WebKitWebView* view, FindBar& find,
                           std::function<void(double)> zoomed)
    : m_window(retain(window)), m_view(retain(view)), m_find(find), m_zoomed(std::move(zoomed)) {
  // A toplevel's own key-press handler runs before the one that hands the
  // key to the focused child, the web view: a page cannot swallow these.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  // Ahead of the view's class handler, which would scroll the page.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
}

Accelerators::~Accelerators() {
  if (m_history) g_source_remove(m_history);
  if (m_close) g_source_remove(m_close);
  if (m_print_dialog) {
    g_object_remove_weak_pointer(G_OBJECT(m_print_dialog),
                                 reinterpret_cast<gpointer*>(&m_print_dialog));
    gtk_widget_destroy(m_print_dialog);
  }
  g_signal_handlers_disconnect_by_data(m_window.get(), this);
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

gboolean Accelerators::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<Accelerators*>(data);
  KeyModifiers modifiers = modifiers_of(event->state);
  KeyAction action = key_action(event->keyval, modifiers);
  if (action == KeyAction::None && event->group != 0)
    if (guint keyval = first_layout_keyval(event)) action = key_action(keyval, modifiers);
  return self->run(action);
}

gboolean Accelerators::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  KeyAction action = button_action(event->button);
  if (action == KeyAction::None) return FALSE;
  return static_cast<Accelerators*>(data)->run(action);
}

gboolean Accelerators::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // The page may have asked for full screen itself; F11 then leaves it.
  static_cast<Accelerators*>(data)->m_full_screen =
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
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

void Accelerators::zoom_to(double level) {
  webkit_web_view_set_zoom_level(m_view.get(), level);
  if (m_zoomed) m_zoomed(level);
}

void Accelerators::zoom_by(int steps) {
  zoom_to(zoom_step(webkit_web_view_get_zoom_level(m_view.get()), steps));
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

void Accelerators::print() {
  if (m_print_dialog) {
    gtk_window_present(GTK_WINDOW(m_print_dialog));
    return;
  }
  // The engine's own dialog runs a loop of its own until it is answered;
  // this one is answered through its signal, so the window keeps going.
  WebKitPrintOperation* operation = webkit_print_operation_new(m_view.get());
  GtkWidget* dialog = gtk_print_unix_dialog_new(_("Print"), m_window.get());
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET |
                                        GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                        GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE));
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
    gtk_print_unix_dialog_set_settings(unix_dialog, settings);
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
    gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_print_response), operation,
      [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
  m_print_dialog = dialog;
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&m_print_dialog));
  gtk_widget_show(dialog);
}

void Accelerators::close_later() {
  // Through the window's close request, as its close button goes, so that
  // whatever asks before a close still asks; from the main loop, because
  // the close may take this object with it.
  if (m_close) return;
  m_close = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Accelerators*>(data);
        self->m_close = 0;
        gtk_window_close(self->m_window.get());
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
      zoom_to(1.0);
      return true;
    case KeyAction::Back:
      go(-1);
      return true;
    case KeyAction::Forward:
      go(1);
      return true;
    case KeyAction::Print:
      print();
      return true;
    case KeyAction::Find:
      m_find.open();
      return true;
    case KeyAction::FullScreen:
      if (m_full_screen)
        gtk_window_unfullscreen(m_window.get());
      else
        gtk_window_fullscreen(m_window.get());
      return true;
    case KeyAction::Close:
      close_later();
      return true;
  }
  return false;
}

}  // namespace orvane::platform
