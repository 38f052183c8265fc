#pragma once
// Find in page: a small bar over the page's top corner that drives the
// engine's own find controller. Enter finds the next match, Shift+Enter the
// one before, and Escape closes the bar and gives the page back the keys.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Hidden until opened; the owner places it.
  GtkWidget* widget() const { return m_bar; }
  // Shows the bar with its text selected, so that typing replaces it.
  void open();
  void close();

  // The widget names the bar and its parts carry.
  static constexpr char kBarName[] = "find-bar";
  static constexpr char kEntryName[] = "find-entry";
  static constexpr char kCountName[] = "find-count";

  // Counting stops here: a page of one letter repeated must not make the
  // engine mark a million matches.
  static constexpr guint kMaxMatches = 1000;

 private:
  void search(bool backwards);
  void show_count(guint matches);
  static void on_changed(GtkSearchEntry*, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_counted(WebKitFindController*, guint matches, gpointer self);
  static void on_failed(WebKitFindController*, gpointer self);

  GObjectPtr<WebKitWebView> m_view;
  GObjectPtr<WebKitFindController> m_finder;
  GtkWidget* m_bar = nullptr;  // a reference of ours, so that it outlives its parent's end
  GtkWidget* m_entry = nullptr;
  GtkWidget* m_count = nullptr;
  std::string m_searched;  // the text the engine is searching for now
};

}  // namespace orvane::platform
