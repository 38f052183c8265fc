#include "platform/downloads/downloads_gtk.h"

#include <glib/gi18n.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/app.h"
#include "platform/bidi.h"
#include "platform/downloads/downloads.h"

namespace orvane::platform {

namespace {

enum Response { kOpen = 1, kShowInFolder = 2 };

// printf with a format from the catalog and arguments of our own.
std::string formatted(const char* format, const std::string& a, const std::string& b = {}) {
  g_autofree gchar* text = g_strdup_printf(format, a.c_str(), b.c_str());
  return text;
}

}  // namespace

// One download and its bar. Signals from the download are disconnected
// when the row goes; a row that goes while the download runs cancels it.
class DownloadRow {
 public:
  DownloadRow(DownloadBar& bar, WebKitDownload* download);
  ~DownloadRow();
  GtkWidget* widget() const { return m_info.get(); }

 private:
  enum class State { Waiting, Running, Done, Failed };

  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self);
  static void on_received_data(WebKitDownload*, guint64, gpointer self);
  static void on_failed(WebKitDownload*, GError* error, gpointer self);
  static void on_finished(WebKitDownload*, gpointer self);
  static void on_response(GtkInfoBar*, gint response, gpointer self);

  void show_progress();
  void show_failure(const std::string& reason);
  void remove_partial();

  DownloadBar& m_bar;
  GObjectPtr<WebKitDownload> m_download;
  State m_state = State::Waiting;
  std::string m_folder;
  std::string m_name;     // the safe name asked for
  std::string m_partial;  // while running
  std::string m_final;    // once published
  GObjectPtr<GtkWidget> m_info;
  GtkWidget* m_name_label;
  GtkWidget* m_status_label;
  GtkWidget* m_progress;
  GtkWidget* m_cancel;
  GtkWidget* m_open;
  GtkWidget* m_show;
};

DownloadRow::DownloadRow(DownloadBar& bar, WebKitDownload* download)
    : m_bar(bar), m_download(retain(download)) {
  // A reference of our own: the row may outlive the window's widgets.
  m_info = adopt(GTK_WIDGET(g_object_ref_sink(gtk_info_bar_new())));
  gtk_widget_set_name(m_info.get(), "download");
  gtk_info_bar_set_message_type(GTK_INFO_BAR(m_info.get()), GTK_MESSAGE_INFO);
  GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(m_info.get()));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  m_name_label = gtk_label_new("");
  gtk_widget_set_name(m_name_label, "download-name");
  gtk_label_set_ellipsize(GTK_LABEL(m_name_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(m_name_label), 0);
  m_status_label = gtk_label_new(_("Starting…"));
  gtk_widget_set_name(m_status_label, "download-status");
  gtk_label_set_xalign(GTK_LABEL(m_status_label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(m_status_label), TRUE);
  m_progress = gtk_progress_bar_new();
  gtk_widget_set_name(m_progress, "download-progress");
  gtk_box_pack_start(GTK_BOX(line), m_name_label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), m_status_label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), line, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), m_progress, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), column, TRUE, TRUE, 0);

  m_cancel = gtk_info_bar_add_button(GTK_INFO_BAR(m_info.get()), _("Cancel"), GTK_RESPONSE_CANCEL);
  m_open = gtk_info_bar_add_button(GTK_INFO_BAR(m_info.get()), _("Open"), kOpen);
  m_show = gtk_info_bar_add_button(GTK_INFO_BAR(m_info.get()), _("Show in folder"), kShowInFolder);
  gtk_widget_set_name(m_cancel, "download-cancel");
  gtk_widget_set_name(m_open, "download-open");
  gtk_widget_set_name(m_show, "download-show");
  g_signal_connect(m_info.get(), "response", G_CALLBACK(on_response), this);
  gtk_widget_show_all(m_info.get());
  gtk_widget_hide(m_open);
  gtk_widget_hide(m_show);

  // The name the engine knows so far, until the server suggests one.
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  GCharPtr base(g_path_get_basename(uri ? uri : ""));
  gtk_label_set_text(GTK_LABEL(m_name_label), safe_file_name(base.get()).c_str());

  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), this);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
}

DownloadRow::~DownloadRow() {
  g_signal_handlers_disconnect_by_data(m_download.get(), this);
  g_signal_handlers_disconnect_by_data(m_info.get(), this);
  if (m_state == State::Waiting || m_state == State::Running) {
    webkit_download_cancel(m_download.get());
    remove_partial();
  }
  gtk_widget_destroy(m_info.get());
}

gboolean DownloadRow::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                            gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  self->m_name = safe_file_name(suggested ? suggested : "");
  gtk_label_set_text(GTK_LABEL(self->m_name_label), self->m_name.c_str());
  self->m_folder =
      download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
  auto partial = create_partial_file(self->m_folder, self->m_name);
  if (!partial) {
    /* Translators: the first %s is a folder, the second why it failed. */
    self->show_failure(
        formatted(_("Cannot write to %s: %s"), isolated(self->m_folder), partial.error()));
    webkit_download_cancel(download);
    return TRUE;
  }
  self->m_partial = std::move(partial).value();
  self->m_state = State::Running;
  // The partial file is ours and empty: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, self->m_partial.c_str());
  return TRUE;
}

void DownloadRow::on_received_data(WebKitDownload*, guint64, gpointer data) {
  static_cast<DownloadRow*>(data)->show_progress();
}

void DownloadRow::show_progress() {
  guint64 received = webkit_download_get_received_data_length(m_download.get());
  WebKitURIResponse* response = webkit_download_get_response(m_download.get());
  guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
  if (total > 0) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress),
                                  std::min(1.0, double(received) / double(total)));
    gtk_label_set_text(GTK_LABEL(m_status_label),
                       /* Translators: bytes received so far of the whole, e.g.
   "1.2 MB of 3.4 MB". */
                       formatted(_("%s of %s"), format_size(received), format_size(total)).c_str());
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(m_progress));
    gtk_label_set_text(GTK_LABEL(m_status_label), format_size(received).c_str());
  }
}

void DownloadRow::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (self->m_state == State::Failed) return;
  self->remove_partial();
  bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  self->show_failure(cancelled ? _("Cancelled")
                               /* Translators: %s is the reason, as the web engine words it. */
                               : formatted(_("Failed: %s"), error->message));
}

void DownloadRow::on_finished(WebKitDownload*, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (self->m_state != State::Running) return;  // failed first, or never started
  auto published = publish_partial_file(self->m_partial, self->m_folder, self->m_name);
  if (!published) {
    self->remove_partial();
    /* Translators: the first %s is a file name, the second why it failed. */
    self->show_failure(
        formatted(_("Failed: cannot save %s: %s"), isolated(self->m_name), published.error()));
    return;
  }
  self->m_partial.clear();
  self->m_final = std::move(published).value();
  self->m_state = State::Done;
  GCharPtr shown(g_path_get_basename(self->m_final.c_str()));
  gtk_label_set_text(GTK_LABEL(self->m_name_label), shown.get());
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(self->m_progress), 1.0);
  guint64 received = webkit_download_get_received_data_length(self->m_download.get());
  gtk_label_set_text(
      GTK_LABEL(self->m_status_label),
      /* Translators: the first %s is a folder, the second the
file's size, e.g. "Saved in /home/sara/Downloads (20.0 kB)". */
      formatted(_("Saved in %s (%s)"), isolated(self->m_folder), isolated(format_size(received)))
          .c_str());
  gtk_widget_hide(self->m_cancel);
  gtk_widget_show(self->m_open);
  gtk_widget_show(self->m_show);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(self->m_info.get()), TRUE);
}

void DownloadRow::show_failure(const std::string& reason) {
  m_state = State::Failed;
  gtk_info_bar_set_message_type(GTK_INFO_BAR(m_info.get()), GTK_MESSAGE_ERROR);
  gtk_label_set_text(
      GTK_LABEL(m_status_label),
      in_direction(reason, gtk_widget_get_direction(m_status_label) == GTK_TEXT_DIR_RTL).c_str());
  gtk_widget_hide(m_progress);
  gtk_widget_hide(m_cancel);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(m_info.get()), TRUE);
}

void DownloadRow::remove_partial() {
  if (m_partial.empty()) return;
  // The engine may have removed it already.
  if (::unlink(m_partial.c_str()) != 0 && errno != ENOENT)
    g_warning("cannot remove %s: %s", m_partial.c_str(), g_strerror(errno));
  m_partial.clear();
}

void DownloadRow::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  switch (response) {
    case GTK_RESPONSE_CANCEL:
      webkit_download_cancel(self->m_download.get());
      break;
    case kOpen:
      if (!self->m_final.empty()) hand_to_desktop(self->m_final);
      break;
    case kShowInFolder:
      if (!self->m_final.empty()) hand_to_desktop(self->m_folder);
      break;
    case GTK_RESPONSE_CLOSE:
      // Frees this row; nothing of it is touched afterwards.
      self->m_bar.remove(self);
      break;
    default:
      break;
  }
}

bool download_allowed(WebKitDownload* download, NavigationPolicy& navigation,
                      const OwnPageRule& own_pages, const std::string& window_label) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  auto target = url::parse(uri ? uri : "");
  if (!target) return false;
  if (navigation.take_user_request(target->href())) return true;
  if (!own_pages) return false;
  const char* top = webkit_web_view_get_uri(webkit_download_get_web_view(download));
  auto document = url::parse(top ? top : "");
  if (!document) return false;
  Caller caller;
  caller.label = window_label;
  caller.url = &*document;
  caller.local = document->scheme() == kLocalScheme && document->hostname() == kLocalHost;
  return own_pages(caller);
}

DownloadBar::DownloadBar() {
  m_box = adopt(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))));
  gtk_widget_set_name(m_box.get(), "downloads");
}

DownloadBar::~DownloadBar() {
  m_rows.clear();
  gtk_widget_destroy(m_box.get());
}

void DownloadBar::track(WebKitDownload* download) {
  auto row = std::make_unique<DownloadRow>(*this, download);
  gtk_box_pack_start(GTK_BOX(m_box.get()), row->widget(), FALSE, FALSE, 0);
  gtk_widget_show(m_box.get());
  m_rows.push_back(std::move(row));
}

void DownloadBar::remove(DownloadRow* row) {
  auto it =
      std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& r) { return r.get() == row; });
  if (it == m_rows.end()) return;
  // Freed from the main loop, outside the signal handler that asked.
  DownloadRow* leaving = it->release();
  m_rows.erase(it);
  gtk_widget_hide(leaving->widget());
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<DownloadRow*>(data);
        return G_SOURCE_REMOVE;
      },
      leaving);
}

}  // namespace orvane::platform
