#pragma once
// Keeps a window's page on screen without a person: an error page of the
// application's own when a load fails, a retry on a growing delay and when
// the network comes back, and a reload when the web process ends.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/recovery/crash_loop_guard.h"
#include "platform/recovery/load_failure.h"
#include "platform/recovery/retry_schedule.h"

namespace orvane::platform {

class Recovery {
 public:
  // `home` is the window's own page, which every retry loads. `error_page`
  // is the application's page with placeholders; empty leaves failures to
  // the engine's own text, but retries still happen.
  Recovery(WebKitWebView* view, std::string home, std::string error_page);
  ~Recovery();
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_retry_timer(gpointer self);
  static void on_body(GObject* resource, GAsyncResult* result, gpointer self);

  // Shows the error page for `uri`; false when there is none to show.
  bool show_error(LoadFailure failure, const std::string& uri, int status = 0);
  void committed();
  void finished();
  // What the server sent with an error status is known to be a page of its
  // own (`server_page`), which stays, or not, and the window's error page
  // stands in. Either way the panel is asked again.
  void error_status_body(bool server_page);
  // `server_answered`: the failure was the server's own answer (see
  // m_server_answered).
  void schedule_retry(std::optional<std::chrono::seconds> asked = std::nullopt,
                      bool server_answered = false);
  void cancel_retry();
  void retry_now();
  bool network_available(const std::string& uri) const;

  GObjectPtr<WebKitWebView> m_view;
  GObjectPtr<GNetworkMonitor> m_monitor;
  std::string m_home;
  std::string m_error_page;
  RetrySchedule m_schedule;
  CrashLoopGuard m_crashes;
  guint m_timer = 0;
  // The error page's own load, asked for and not yet committed.
  std::string m_error_uri;
  bool m_error_pending = false;
  // A retry is armed for a failure that is shown.
  bool m_waiting = false;
  // The failure was the server's own answer (an error status, perhaps with
  // the wait it asked for): the network coming back is no reason to ask it
  // sooner, and a network monitor reports every change of routes, not only
  // a network coming back.
  bool m_server_answered = false;
  // The window's page came with an error status; its body is awaited.
  struct ErrorStatus {
    std::string uri;
    int status = 0;
    std::optional<std::chrono::seconds> retry_after;
  };
  std::optional<ErrorStatus> m_error_status;
  GObjectPtr<GCancellable> m_body_wait;
};

}  // namespace orvane::platform
