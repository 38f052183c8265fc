/*
 * Turns typing, keys and button clicks into calls on the web view's find controller, and shows the
 * match count it reports back. Edits, Enter, the arrow buttons and open() all lead to search(),
 * which compares the entry's text with m_searched to decide between starting a search and stepping
 * through the current one. Results come back as signals that end in show_count(). m_searched is
 * emptied wherever the engine's search is finished, because stepping needs a search in progress.
 */
#include "platform/gtk/find_bar.h"

#include <glib/gi18n.h>

#include <string>

namespace orvane::platform {

namespace {

// With wrap-around, a search that fails has found nothing anywhere in the page, not just nothing
// further on.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
  gtk_widget_set_tooltip_text(button, tooltip);
  // A click leaves the keyboard focus in the entry, so Enter and Escape still reach on_key()
  // afterwards.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : m_view(retain(view)), m_finder(retain(webkit_web_view_get_find_controller(view))) {
  // A horizontal box: the toolkit mirrors it, and the corner it sits in,
  // when the interface reads right to left.
  m_bar = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4)));
  gtk_widget_set_name(m_bar, kBarName);
  gtk_style_context_add_class(gtk_widget_get_style_context(m_bar), "background");
  gtk_style_context_add_class(gtk_widget_get_style_context(m_bar), "frame");
  gtk_container_set_border_width(GTK_CONTAINER(m_bar), 6);
  gtk_widget_set_halign(m_bar, GTK_ALIGN_END);
  gtk_widget_set_valign(m_bar, GTK_ALIGN_START);
  gtk_widget_set_margin_end(m_bar, 16);

  m_entry = gtk_search_entry_new();
  gtk_widget_set_name(m_entry, kEntryName);
  gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 22);
  /* Translators: placeholder of the find-in-page field. */
  gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), _("Find in page"));
  m_count = gtk_label_new(nullptr);
  gtk_widget_set_name(m_count, kCountName);
  // Ten characters hold "No matches", so the bar keeps its width between an empty label and the
  // short counts.
  gtk_label_set_width_chars(GTK_LABEL(m_count), 10);
  GtkWidget* previous = icon_button("go-up-symbolic", _("Previous match (Shift+Enter)"));
  GtkWidget* next = icon_button("go-down-symbolic", _("Next match (Enter)"));
  GtkWidget* done = icon_button("window-close-symbolic", _("Close (Escape)"));
  gtk_widget_set_name(previous, "find-previous");
  gtk_widget_set_name(next, "find-next");
  gtk_widget_set_name(done, "find-close");
  gtk_box_pack_start(GTK_BOX(m_bar), m_entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(m_bar), m_count, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_bar), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_bar), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_bar), done, FALSE, FALSE, 0);
  gtk_widget_show_all(m_bar);
  // Must follow the show_all above, which does nothing on a widget with this flag. From here on,
  // the window's own show_all leaves the bar hidden until open().
  gtk_widget_set_no_show_all(m_bar, TRUE);
  gtk_widget_hide(m_bar);

  g_signal_connect(m_entry, "search-changed", G_CALLBACK(on_changed), this);
  g_signal_connect(m_entry, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect_swapped(previous, "clicked",
                           G_CALLBACK(+[](FindBar* self) { self->search(true); }), this);
  g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* self) { self->search(false); }),
                           this);
  g_signal_connect_swapped(done, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }),
                           this);
  g_signal_connect(m_finder.get(), "counted-matches", G_CALLBACK(on_counted), this);
  g_signal_connect(m_finder.get(), "failed-to-find-text", G_CALLBACK(on_failed), this);
}

// The handlers carry a bare pointer to this object, and the find controller may live on with the
// view, so they are disconnected first. Destroying the bar then takes it out of its parent, and
// the last line drops our own reference.
FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(m_finder.get(), this);
  g_signal_handlers_disconnect_by_data(m_entry, this);
  // The buttons' handlers go with the bar's children.
  GList* children = gtk_container_get_children(GTK_CONTAINER(m_bar));
  for (GList* l = children; l; l = l->next) g_signal_handlers_disconnect_by_data(l->data, this);
  g_list_free(children);
  gtk_widget_destroy(m_bar);
  g_object_unref(m_bar);
}

void FindBar::open() {
  gtk_widget_show(m_bar);
  gtk_widget_grab_focus(m_entry);
  gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
  // Text left from an earlier opening is searched afresh, since close() emptied m_searched. If the
  // bar is already open on the same text, this steps to the next match.
  if (gtk_entry_get_text_length(GTK_ENTRY(m_entry)) > 0) search(false);
}

void FindBar::close() {
  // A bar that is already hidden must not pull the focus to the page.
  if (!gtk_widget_get_visible(m_bar)) return;
  m_searched.clear();
  webkit_find_controller_search_finish(m_finder.get());
  // The focus moves while the entry is still visible, so hiding the bar does not leave the window
  // without a focused widget.
  gtk_widget_grab_focus(GTK_WIDGET(m_view.get()));
  gtk_widget_hide(m_bar);
}

void FindBar::search(bool backwards) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
  if (!text || !*text) {
    m_searched.clear();
    webkit_find_controller_search_finish(m_finder.get());
    gtk_label_set_text(GTK_LABEL(m_count), "");
    return;
  }
  WebKitFindController* finder = m_finder.get();
  // The same text again steps from the current match; new text starts over.
  if (m_searched == text) {
    if (backwards)
      webkit_find_controller_search_previous(finder);
    else
      webkit_find_controller_search_next(finder);
    // Stepping does not change the number of matches, so the label keeps its count.
    return;
  }
  guint32 options = kOptions | (backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0);
  webkit_find_controller_search(finder, text, options, kMaxMatches);
  // Direction does not affect the total, so the count leaves out the backwards flag.
  webkit_find_controller_count_matches(finder, text, kOptions, kMaxMatches);
  m_searched = text;
}

void FindBar::show_count(guint matches) {
  std::string text;
  if (matches == 0) {
    text = _("No matches");
  } else if (matches > kMaxMatches) {
    // Names the limit, not the reported number: exactly 1000 still reads "1000 matches", while
    // anything above reads "More than 1000 matches".
    GCharPtr more(g_strdup_printf(_("More than %u matches"), kMaxMatches));
    text = more.get();
  } else {
    GCharPtr count(g_strdup_printf(ngettext("%u match", "%u matches", matches), matches));
    text = count.get();
  }
  gtk_label_set_text(GTK_LABEL(m_count), text.c_str());
}

void FindBar::on_changed(GtkSearchEntry*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // Edited text is a new search, from the top of the page.
  bar->m_searched.clear();
  webkit_find_controller_search_finish(bar->m_finder.get());
  // With m_searched empty, this starts a new search even if the text ends up as it was; an emptied
  // entry clears the label instead.
  bar->search(false);
}

gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      bar->close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      bar->search((event->state & GDK_SHIFT_MASK) != 0);
      return TRUE;
    default:
      // Other keys go on to the entry, which handles them as ordinary typing.
      return FALSE;
  }
}

void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
  static_cast<FindBar*>(self)->show_count(matches);
}

void FindBar::on_failed(WebKitFindController*, gpointer self) {
  static_cast<FindBar*>(self)->show_count(0);
}

}  // namespace orvane::platform
