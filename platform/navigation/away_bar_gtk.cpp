#include "platform/navigation/away_bar_gtk.h"

#include <glib/gi18n.h>

#include "platform/app.h"
#include "platform/bidi.h"
#include "platform/navigation/navigation.h"
#include "platform/url/url.h"

namespace orvane::platform {

AwayBar::AwayBar(WebKitWebView* view, std::string home, OwnPageRule own_pages,
                 std::string window_label)
    : m_view(retain(view)),
      m_home(std::move(home)),
      m_own_pages(std::move(own_pages)),
      m_label(std::move(window_label)) {
  m_bar = GTK_WIDGET(g_object_ref_sink(gtk_info_bar_new()));
  gtk_widget_set_name(m_bar, kBarName);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(m_bar), GTK_MESSAGE_INFO);
  gtk_info_bar_add_button(GTK_INFO_BAR(m_bar), _("_Back to the panel"), GTK_RESPONSE_ACCEPT);
  m_text = gtk_label_new(nullptr);
  gtk_label_set_ellipsize(GTK_LABEL(m_text), PANGO_ELLIPSIZE_END);
  gtk_label_set_xalign(GTK_LABEL(m_text), 0.0f);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_bar))), m_text);
  gtk_widget_show_all(m_bar);
  gtk_widget_set_no_show_all(m_bar, TRUE);
  gtk_widget_hide(m_bar);
  g_signal_connect(m_bar, "response", G_CALLBACK(on_response), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

AwayBar::~AwayBar() {
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  g_signal_handlers_disconnect_by_data(m_bar, this);
  gtk_widget_destroy(m_bar);
  g_object_unref(m_bar);
}

bool AwayBar::own(const std::string& address) const {
  auto parsed = url::parse(address);
  if (!parsed) return false;
  // The window's own page counts as its own even where the access rule does
  // not admit it (a deployment's panel on a plain address).
  if (auto home = url::parse(m_home);
      home && home->origin() != "null" && home->origin() == parsed->origin())
    return true;
  if (!m_own_pages) return false;
  Caller caller;
  caller.label = m_label;
  caller.url = &*parsed;
  caller.local = parsed->scheme() == kLocalScheme && parsed->hostname() == kLocalHost;
  return m_own_pages(caller);
}

void AwayBar::committed() {
  const char* uri = webkit_web_view_get_uri(m_view.get());
  auto top = url::parse(uri ? uri : "");
  std::optional<std::string> site;
  if (top) site = site_away_from_own_pages(*top, own(top->href()));
  if (!site) {
    gtk_widget_hide(m_bar);
    return;
  }
  // The host is the page's to choose: set as plain text, never as markup.
  /* Translators: %s is the host name of a web site outside the panel. */
  GCharPtr text(g_strdup_printf(_("You are on %s, outside the panel."), isolated(*site).c_str()));
  gtk_label_set_text(GTK_LABEL(m_text), text.get());
  gtk_widget_set_tooltip_text(m_text, site->c_str());
  gtk_widget_show(m_bar);
}

void AwayBar::go_back() {
  // The panel as it was left, if the history still has it: the latest of
  // the window's own pages behind the current one.
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(m_view.get());
  WebKitBackForwardListItem* target = nullptr;
  for (gint back = -1; !target; --back) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(history, back);
    if (!item) break;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    if (uri && own(uri)) target = item;
  }
  if (target)
    webkit_web_view_go_to_back_forward_list_item(m_view.get(), target);
  else
    webkit_web_view_load_uri(m_view.get(), m_home.c_str());
}

void AwayBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<AwayBar*>(self)->committed();
}

void AwayBar::on_response(GtkInfoBar*, gint response, gpointer self) {
  if (response == GTK_RESPONSE_ACCEPT) static_cast<AwayBar*>(self)->go_back();
}

}  // namespace orvane::platform
