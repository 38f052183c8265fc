#pragma once
// Downloads of one window: each is written under a private partial name in
// the user's download folder and published under a name that replaces
// nothing, with a bar below the view that lists them, a few rows at a
// time, and asks before a close would cut them off.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/downloads/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/navigation/navigation_gtk.h"

namespace orvane::platform {

class DownloadRow;

class DownloadBar {
 public:
  // Watches `window`'s close requests while downloads run.
  explicit DownloadBar(GtkWindow* window);
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // The bar, to be packed into the window.
  GtkWidget* widget() const { return m_box; }
  // Takes over a download that the window admitted: it runs, waits for one
  // of the few places, or (a page's own, past the bound) is cancelled.
  void track(WebKitDownload* download, bool asked_by_user);
  // Downloads that are not over yet, waiting ones included.
  size_t active() const;

  // For the rows.
  void remove(DownloadRow* row);
  void row_over(DownloadRow* row);
  void row_changed();

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_question_response(GtkDialog*, gint response, gpointer self);
  static void on_clear(GtkButton*, gpointer self);
  void ask_before_closing();
  void cancel_all();
  void close_when_let_go();
  void relayout();
  void forget_oldest_finished();

  GObjectPtr<GtkWindow> m_window;
  GtkWidget* m_box;  // a reference of our own, so rows outlive the window's teardown
  GtkWidget* m_shown_scroller;
  GtkWidget* m_shown;  // the newest few rows
  GtkWidget* m_footer;
  GtkWidget* m_more;  // opens the list of the others
  GtkWidget* m_rest;
  GtkWidget* m_clear;
  GtkWidget* m_question = nullptr;
  bool m_close_confirmed = false;
  bool m_cancelling = false;
  uint64_t m_next_id = 1;
  DownloadSlots m_slots;
  std::vector<std::unique_ptr<DownloadRow>> m_rows;  // oldest first
  // Rows dismissed from their own button's handler, freed from the main
  // loop just after; the bar's end frees them if the loop ends first.
  std::vector<std::unique_ptr<DownloadRow>> m_leaving;
  guint m_reaper = 0;
  guint m_closer = 0;
};

// Which view documents ask for downloads: the engine names the frame a
// navigation's response belongs to, and the download that follows names
// only its address.
class FrameDownloads {
 public:
  explicit FrameDownloads(WebKitWebView* view);
  ~FrameDownloads();
  FrameDownloads(const FrameDownloads&) = delete;
  FrameDownloads& operator=(const FrameDownloads&) = delete;

  // Whether a frame other than the top document lately asked for
  // `address`; the note is used up.
  bool take_from_frame(const std::string& address);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  struct Noted {
    std::string address;
    std::chrono::steady_clock::time_point at;
  };
  WebKitWebView* m_view;  // outlives this; handlers are disconnected first
  std::deque<Noted> m_from_frames;
  // Till then a download not found among the notes is taken as a frame's.
  std::chrono::steady_clock::time_point m_crowded_until{};
};

enum class DownloadAsker { Nobody, User, OwnPage };

// Who lets a download that the view in window `window_label` started go
// on: the user who asked for it, or the application's own top document
// (never one of its frames); Nobody when neither.
DownloadAsker download_asker(WebKitDownload* download, NavigationPolicy& navigation,
                             FrameDownloads& frames, const OwnPageRule& own_pages,
                             const std::string& window_label);

}  // namespace orvane::platform
