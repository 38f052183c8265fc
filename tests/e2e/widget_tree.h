#pragma once
// The toolkit's own widgets of a window as a person sees them: bars found
// by name, their text and their buttons.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace orvane::e2e {

// Calls `visit` for `widget` and everything inside it, internal children
// (a bar's buttons) included.
template <class Visit>
void walk(GtkWidget* widget, const Visit& visit) {
  visit(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  std::vector<GtkWidget*> children;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer list) {
        static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
      },
      &children);
  for (GtkWidget* child : children) walk(child, visit);
}

// The shown widgets named `name` inside `top`, in order.
inline std::vector<GtkWidget*> shown_named(GtkWidget* top, const char* name) {
  std::vector<GtkWidget*> found;
  walk(top, [&](GtkWidget* w) {
    if (g_strcmp0(gtk_widget_get_name(w), name) == 0 && gtk_widget_get_mapped(w))
      found.push_back(w);
  });
  return found;
}

// The text of the labels in `bar` that are not on a button.
inline std::string bar_text(GtkWidget* bar) {
  std::string text;
  walk(bar, [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && !GTK_IS_ACCEL_LABEL(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON))
      text += gtk_label_get_text(GTK_LABEL(w));
  });
  return text;
}

// The button in `bar` labelled `label` (mnemonic marks included); "" for
// a button with an icon only, such as a bar's close button.
inline GtkWidget* bar_button(GtkWidget* bar, const std::string& label) {
  GtkWidget* found = nullptr;
  walk(bar, [&](GtkWidget* w) {
    if (!GTK_IS_BUTTON(w) || found) return;
    const char* text = gtk_button_get_label(GTK_BUTTON(w));
    if ((text ? text : "") == label) found = w;
  });
  return found;
}

}  // namespace orvane::e2e
