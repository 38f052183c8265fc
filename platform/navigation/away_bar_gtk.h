#pragma once
// A slim bar over the window's page while its top document is a site away
// from the application's own pages: it names the site and offers the way
// back, which the page itself may not show.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/app_context.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class AwayBar {
 public:
  // `home` is loaded when no page of the window's own is in its history.
  AwayBar(WebKitWebView* view, std::string home, OwnPageRule own_pages, std::string window_label);
  ~AwayBar();
  AwayBar(const AwayBar&) = delete;
  AwayBar& operator=(const AwayBar&) = delete;

  // Hidden while the window is on its own pages; the owner places it.
  GtkWidget* widget() const { return m_bar; }

  static constexpr char kBarName[] = "away-bar";

 private:
  bool own(const std::string& address) const;
  void committed();
  void go_back();
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_response(GtkInfoBar*, gint response, gpointer self);

  GObjectPtr<WebKitWebView> m_view;
  std::string m_home;
  OwnPageRule m_own_pages;
  std::string m_label;
  GtkWidget* m_bar = nullptr;  // a reference of ours
  GtkWidget* m_text = nullptr;
};

}  // namespace orvane::platform
