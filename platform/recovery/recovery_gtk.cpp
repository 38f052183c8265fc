#include "platform/recovery/recovery_gtk.h"

#include <ctime>

#include "platform/page_host.h"
#include "platform/recovery/error_page.h"
#include "platform/url/url.h"

namespace orvane::platform {

namespace {

// Addresses compared as the URL parser serialises them, as the engine does.
bool same_address(std::string_view a, std::string_view b) {
  auto pa = url::parse(a);
  auto pb = url::parse(b);
  return pa && pb ? pa->href() == pb->href() : a == b;
}

// The window's own panel, as opposed to a page it was sent on to (a sign-in
// page on another host, a link): only the panel is its to keep trying.
bool same_origin(std::string_view a, std::string_view b) {
  auto pa = url::parse(a);
  auto pb = url::parse(b);
  return pa && pb && pa->origin() != "null" && pa->origin() == pb->origin();
}

// When the server asked to be tried again (Retry-After), if it did.
std::optional<std::chrono::seconds> asked_wait(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
  if (!value) return std::nullopt;
  return retry_after(value, std::time(nullptr));
}

}  // namespace

Recovery::Recovery(WebKitWebView* view, std::string home, std::string error_page)
    : m_view(retain(view)),
      m_monitor(retain(g_network_monitor_get_default())),
      m_home(std::move(home)),
      m_error_page(std::move(error_page)) {
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (m_monitor)
    g_signal_connect(m_monitor.get(), "network-changed", G_CALLBACK(on_network_changed), this);
}

Recovery::~Recovery() {
  cancel_retry();
  // The body's answer finds a cancelled wait and leaves this alone.
  if (m_body_wait) g_cancellable_cancel(m_body_wait.get());
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  if (m_monitor) g_signal_handlers_disconnect_by_data(m_monitor.get(), this);
}

bool Recovery::network_available(const std::string& uri) const {
  // The system's monitor speaks of the way out; a server on this machine is
  // reachable without it.
  if (!m_monitor || g_network_monitor_get_network_available(m_monitor.get())) return true;
  return is_loopback_host(page_host(uri));
}

bool Recovery::show_error(LoadFailure failure, const std::string& uri, int status) {
  if (m_error_page.empty()) return false;
  // "Try again" goes back to the window's own page when that is what
  // failed, and otherwise to the address that failed, which is not retried
  // by itself.
  const bool own = same_origin(uri, m_home);
  ErrorPageFields fields{failure, page_host(uri), own ? m_home : uri, status, own, own};
  std::string html = fill_error_page(m_error_page, fields);
  m_error_uri = uri;
  m_error_pending = true;
  // Shown in place of the failed document, under its address, so that the
  // history keeps one entry for it and "Try again" is an ordinary link.
  webkit_web_view_load_alternate_html(m_view.get(), html.c_str(), uri.c_str(), uri.c_str());
  return true;
}

void Recovery::schedule_retry(std::optional<std::chrono::seconds> asked, bool server_answered) {
  cancel_retry();
  m_waiting = true;
  m_server_answered = server_answered;
  auto delay = m_schedule.next(asked);
  m_timer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), on_retry_timer, this, nullptr);
}

void Recovery::cancel_retry() {
  if (m_timer) g_source_remove(m_timer);
  m_timer = 0;
  m_waiting = false;
  m_server_answered = false;
}

void Recovery::retry_now() {
  cancel_retry();
  webkit_web_view_load_uri(m_view.get(), m_home.c_str());
}

gboolean Recovery::on_retry_timer(gpointer data) {
  auto* self = static_cast<Recovery*>(data);
  self->m_timer = 0;
  self->retry_now();
  return G_SOURCE_REMOVE;
}

gboolean Recovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer data) {
  auto* self = static_cast<Recovery*>(data);
  self->m_error_status.reset();
  std::string address = uri ? uri : "";
  auto failure = classify_load_error(g_quark_to_string(error->domain), error->code,
                                     self->network_available(address));
  if (!failure) return FALSE;
  bool shown = self->show_error(*failure, address);
  if (retried_by_itself(*failure) && same_origin(address, self->m_home))
    self->schedule_retry();
  else
    self->cancel_retry();
  return shown;
}

gboolean Recovery::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                 gpointer data) {
  auto* self = static_cast<Recovery*>(data);
  // Never retried and never let through: trusting a certificate is for the
  // system's trust store, not for a button on a page.
  self->cancel_retry();
  return self->show_error(LoadFailure::Certificate, uri ? uri : "");
}

void Recovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Recovery*>(data)->committed();
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Recovery*>(data)->finished();
}

void Recovery::committed() {
  if (m_body_wait) g_cancellable_cancel(m_body_wait.get());
  m_body_wait.reset();
  m_error_status.reset();
  const char* current = webkit_web_view_get_uri(m_view.get());
  std::string uri = current ? current : "";
  if (m_error_pending && uri == m_error_uri) {
    m_error_pending = false;
    return;
  }
  m_error_pending = false;
  int status = 0;
  std::optional<std::chrono::seconds> asked;
  if (WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view.get()))
    if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
      status = int(webkit_uri_response_get_status_code(response));
      asked = asked_wait(response);
    }
  // Only the window's own page: what another server says about its own
  // address is its business. Whether the server sent a page of its own is
  // known once the body is in.
  if (is_error_status(status) && same_address(uri, m_home)) {
    m_error_status = ErrorStatus{uri, status, asked};
    // Armed now, not when the body is in: a body that never ends must not
    // hold the window on a half page for good.
    schedule_retry(asked, true);
    return;
  }
  cancel_retry();
  m_schedule.reset();
}

void Recovery::finished() {
  if (!m_error_status || m_body_wait) return;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view.get());
  if (!resource) {
    error_status_body(false);
    return;
  }
  // A body said to be this long is more than white space: it is judged by
  // its type alone rather than copied out of the engine.
  constexpr guint64 kLongestBodyRead = 64 * 1024;
  if (WebKitURIResponse* response = webkit_web_resource_get_response(resource);
      response && webkit_uri_response_get_content_length(response) > kLongestBodyRead) {
    const char* type = webkit_uri_response_get_mime_type(response);
    error_status_body(shows_as_document(type ? type : ""));
    return;
  }
  m_body_wait = adopt(g_cancellable_new());
  webkit_web_resource_get_data(resource, m_body_wait.get(), on_body, this);
}

void Recovery::on_body(GObject* resource, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  gsize length = 0;
  std::unique_ptr<guchar, GRelease<g_free>> body(webkit_web_resource_get_data_finish(
      WEBKIT_WEB_RESOURCE(resource), result, &length, ErrorSlot(error)));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return;  // another load came, or the window went
  auto* self = static_cast<Recovery*>(data);
  self->m_body_wait.reset();
  // An empty answer comes back as one zero byte.
  if (!body) length = 0;
  while (length > 0 && body.get()[length - 1] == '\0') --length;
  std::string mime;
  if (WebKitURIResponse* response = webkit_web_resource_get_response(WEBKIT_WEB_RESOURCE(resource)))
    if (const char* type = webkit_uri_response_get_mime_type(response)) mime = type;
  self->error_status_body(
      is_server_page(mime, std::string_view(reinterpret_cast<const char*>(body.get()), length)));
}

void Recovery::error_status_body(bool server_page) {
  if (!m_error_status) return;
  ErrorStatus status = std::move(*m_error_status);
  m_error_status.reset();
  if (!server_page) show_error(LoadFailure::HttpStatus, status.uri, status.status);
  // The retry armed at commit stands; one the error page's showing ended is
  // armed again.
  if (!m_waiting) schedule_retry(status.retry_after, true);
}

void Recovery::on_web_process_terminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<Recovery*>(data);
  self->cancel_retry();
  const char* current = webkit_web_view_get_uri(view);
  std::string uri = current && *current ? current : self->m_home;
  // Ended on purpose by the shell (to start a page afresh), not a crash.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API &&
      self->m_crashes.record(CrashLoopGuard::Clock::now())) {
    self->show_error(LoadFailure::EngineStopped, uri);
    return;
  }
  // The page the person was on, in a new web process.
  webkit_web_view_load_uri(view, uri.c_str());
}

void Recovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<Recovery*>(data);
  if (available && self->m_waiting && !self->m_server_answered) self->retry_now();
}

}  // namespace orvane::platform
