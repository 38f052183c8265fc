#include "platform/downloads/downloads_gtk.h"

#include <glib/gi18n.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <memory>
#include <utility>

#include "platform/app.h"
#include "platform/bidi.h"
#include "platform/gtk/main_thread.h"

namespace orvane::platform {

namespace {

// Downloads that run at once, and the page-started ones that may wait
// behind them; a flood past that is cancelled before it writes anything.
constexpr size_t kRunning = 4;
constexpr size_t kWaiting = 64;
// Finished rows kept in the list; older ones leave first.
constexpr size_t kKeptFinished = 50;
// How long a saved download stays in the bar by itself.
constexpr guint kFinishedLingerSeconds = 60;
// Rows shown in the bar; the others are in a list behind a button.
constexpr size_t kShownRows = 3;
// A download follows its response at once: notes of the last few seconds
// are enough, and only a flood of frame responses fills the list.
constexpr size_t kRememberedFrameResponses = 256;
constexpr auto kFrameNoteLife = std::chrono::seconds(10);
// A file manager that does not answer by then is given up for the folder.
constexpr int kShowItemsTimeoutMs = 5000;

enum Response { kKeepDownloading = 1, kCancelDownloads = 2 };

std::string printed(const char* format, ...) G_GNUC_PRINTF(1, 2);
std::string printed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  GCharPtr text(g_strdup_vprintf(format, args));
  va_end(args);
  return text.get();
}

GtkWidget* named(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  return widget;
}

// Shows `file` selected in the desktop's file manager, or, where no file
// manager offers that on the session bus (or it does not answer), opens
// `folder`. Nothing here waits on the UI thread, and nothing of the row
// that asked is kept.
struct ShowRequest {
  std::string file;
  std::string folder;
};

void show_folder_instead(ShowRequest* request, GError* error) {
  g_message("cannot select %s in a file manager (%s); opening its folder", request->file.c_str(),
            error ? error->message : "no session bus");
  hand_to_desktop(request->folder);
  delete request;
}

void on_items_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<ShowRequest*>(data);
  GErrorPtr error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, ErrorSlot(error)));
  if (!reply) {
    show_folder_instead(request, error.get());
    return;
  }
  delete request;
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<ShowRequest*>(data);
  GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, ErrorSlot(error)));
  if (!bus) {
    show_folder_instead(request, error.get());
    return;
  }
  GCharPtr uri(g_filename_to_uri(request->file.c_str(), nullptr, nullptr));
  if (!uri) {
    show_folder_instead(request, nullptr);
    return;
  }
  const gchar* uris[] = {uri.get(), nullptr};
  // https://www.freedesktop.org/wiki/Specifications/file-manager-interface/
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kShowItemsTimeoutMs, nullptr, on_items_shown, request);
}

void show_in_folder(const std::string& file, const std::string& folder) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, new ShowRequest{file, folder});
}

}  // namespace

// One download and its row. Signals from the download are disconnected
// when the row goes; a row that goes while the download runs cancels it.
class DownloadRow {
 public:
  // Preparing: its partial file is being made; Publishing: the finished
  // file is being moved to its name. Both off the main thread: the
  // download folder may be on a mount that does not answer.
  enum class State { Waiting, Starting, Preparing, Running, Publishing, Done, Failed };

  DownloadRow(DownloadBar& bar, WebKitDownload* download, uint64_t id, bool waiting);
  ~DownloadRow();
  GtkWidget* widget() const { return m_row; }
  uint64_t id() const { return m_id; }
  State state() const { return m_state; }
  bool active() const { return m_state != State::Done && m_state != State::Failed; }
  // A place is free: the download goes on once its name is known.
  void start();
  // Once: the engine does not take a second cancel of one download well.
  void cancel() {
    if (m_cancel_sent) return;
    m_cancel_sent = true;
    webkit_download_cancel(m_download.get());
  }

 private:
  static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self);
  static void on_received_data(WebKitDownload*, guint64, gpointer self);
  static void on_failed(WebKitDownload*, GError* error, gpointer self);
  static void on_finished(WebKitDownload*, gpointer self);
  static void on_cancel(GtkButton*, gpointer self);
  static void on_open(GtkButton*, gpointer self);
  static void on_show(GtkButton*, gpointer self);
  static void on_dismiss(GtkButton*, gpointer self);
  static gboolean on_linger_over(gpointer self);

  void begin();
  struct Prepared {
    std::string folder;
    Result<std::string> partial;
  };
  void prepared(Prepared prepared);
  void published(Result<std::string> published);
  void set_status(const std::string& status);
  void show_progress();
  void show_failure(const std::string& reason);
  void remove_partial();
  void over();

  DownloadBar& m_bar;
  GObjectPtr<WebKitDownload> m_download;
  uint64_t m_id;
  State m_state;
  bool m_destination_asked = false;
  bool m_over = false;
  bool m_cancel_sent = false;
  guint m_linger = 0;
  std::string m_folder;
  std::string m_name;     // the safe name asked for
  std::string m_partial;  // while running
  std::string m_final;    // once published
  GtkWidget* m_row;
  GtkWidget* m_name_label;
  GtkWidget* m_status_label;
  GtkWidget* m_progress;
  GtkWidget* m_cancel;
  GtkWidget* m_open;
  GtkWidget* m_show;
  GtkWidget* m_dismiss;
  // What work off the main thread comes back to, if the row is still there.
  std::shared_ptr<DownloadRow*> m_alive = std::make_shared<DownloadRow*>(this);
};

namespace {

// A partial file nobody will write or publish: removed off the main thread,
// like every other change in the download folder.
void discard_partial(std::string path) {
  if (path.empty()) return;
  run_off_main(
      [path] {
        // The engine may have removed it already.
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
      },
      [path](int error) {
        if (error) g_warning("cannot remove %s: %s", path.c_str(), g_strerror(error));
      });
}

}  // namespace

DownloadRow::DownloadRow(DownloadBar& bar, WebKitDownload* download, uint64_t id, bool waiting)
    : m_bar(bar),
      m_download(retain(download)),
      m_id(id),
      m_state(waiting ? State::Waiting : State::Starting) {
  // One line: the name takes what room there is and gives it up first, the
  // status keeps one line, so a row is as tall as its buttons. A reference
  // of our own: the row moves between the bar and the list, and may
  // outlive the window's widgets.
  m_row =
      GTK_WIDGET(g_object_ref_sink(named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8), "download")));
  gtk_container_set_border_width(GTK_CONTAINER(m_row), 2);
  gtk_widget_set_margin_start(m_row, 6);
  m_name_label = named(gtk_label_new(""), "download-name");
  gtk_label_set_ellipsize(GTK_LABEL(m_name_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(m_name_label), 12);
  gtk_label_set_max_width_chars(GTK_LABEL(m_name_label), 48);
  gtk_label_set_xalign(GTK_LABEL(m_name_label), 0);
  gtk_widget_set_hexpand(m_name_label, TRUE);
  m_status_label = named(gtk_label_new(""), "download-status");
  // Cut in the middle: a long folder gives way before the size at the end.
  gtk_label_set_ellipsize(GTK_LABEL(m_status_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_single_line_mode(GTK_LABEL(m_status_label), TRUE);
  gtk_label_set_width_chars(GTK_LABEL(m_status_label), 10);
  gtk_label_set_max_width_chars(GTK_LABEL(m_status_label), 56);
  gtk_label_set_xalign(GTK_LABEL(m_status_label), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(m_status_label), "dim-label");
  m_progress = named(gtk_progress_bar_new(), "download-progress");
  gtk_widget_set_valign(m_progress, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(m_progress, 96, -1);
  m_cancel = named(gtk_button_new_with_label(_("Cancel")), "download-cancel");
  m_open = named(gtk_button_new_with_label(_("Open")), "download-open");
  m_show = named(gtk_button_new_with_label(_("Show in folder")), "download-show");
  m_dismiss = named(gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON),
                    "download-dismiss");
  gtk_button_set_relief(GTK_BUTTON(m_dismiss), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(m_dismiss, _("Remove from the list"));
  for (GtkWidget* part : {m_name_label, m_status_label, m_progress})
    gtk_box_pack_start(GTK_BOX(m_row), part, part == m_name_label, TRUE, 0);
  for (GtkWidget* button : {m_cancel, m_open, m_show, m_dismiss}) {
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(m_row), button, FALSE, FALSE, 0);
  }
  g_signal_connect(m_cancel, "clicked", G_CALLBACK(on_cancel), this);
  g_signal_connect(m_open, "clicked", G_CALLBACK(on_open), this);
  g_signal_connect(m_show, "clicked", G_CALLBACK(on_show), this);
  g_signal_connect(m_dismiss, "clicked", G_CALLBACK(on_dismiss), this);
  gtk_widget_show_all(m_row);
  gtk_widget_hide(m_open);
  gtk_widget_hide(m_show);
  gtk_widget_hide(m_dismiss);
  set_status(waiting ? _("Waiting…") : _("Starting…"));

  // The name the engine knows so far, until the server suggests one.
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  GCharPtr base(g_path_get_basename(uri ? uri : ""));
  std::string shown = safe_file_name(base.get());
  gtk_label_set_text(GTK_LABEL(m_name_label), shown.c_str());
  gtk_widget_set_tooltip_text(m_name_label, shown.c_str());

  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), this);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
}

DownloadRow::~DownloadRow() {
  g_signal_handlers_disconnect_by_data(m_download.get(), this);
  if (m_linger) g_source_remove(m_linger);
  // One being published is finished: its file is left to come to its name.
  if (active() && m_state != State::Publishing) {
    cancel();
    remove_partial();
  }
  for (GtkWidget* button : {m_cancel, m_open, m_show, m_dismiss})
    g_signal_handlers_disconnect_by_data(button, this);
  gtk_widget_destroy(m_row);
  g_object_unref(m_row);
}

void DownloadRow::set_status(const std::string& status) {
  gtk_label_set_text(GTK_LABEL(m_status_label), status.c_str());
  gtk_widget_set_tooltip_text(m_status_label, status.c_str());
}

gboolean DownloadRow::on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  self->m_name = safe_file_name(suggested ? suggested : "");
  gtk_label_set_text(GTK_LABEL(self->m_name_label), self->m_name.c_str());
  gtk_widget_set_tooltip_text(self->m_name_label, self->m_name.c_str());
  self->m_destination_asked = true;
  // A waiting download holds here: the engine reads no more of it until
  // its destination is set.
  if (self->m_state == State::Starting) self->begin();
  return TRUE;
}

void DownloadRow::start() {
  if (m_state != State::Waiting || m_cancel_sent) return;
  m_state = State::Starting;
  set_status(_("Starting…"));
  if (m_destination_asked) begin();
}

void DownloadRow::begin() {
  m_state = State::Preparing;
  // Asked here: the toolkit's folders are the main thread's to read.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string xdg_download = special ? special : "";
  std::string home = g_get_home_dir();
  run_off_main(
      [xdg_download = std::move(xdg_download), home = std::move(home), name = m_name] {
        std::string folder =
            download_folder(xdg_download.empty() ? nullptr : xdg_download.c_str(), home);
        auto partial = create_partial_file(folder, name);
        return Prepared{std::move(folder), std::move(partial)};
      },
      [alive = std::weak_ptr<DownloadRow*>(m_alive)](Prepared prepared) {
        if (auto row = alive.lock()) {
          (*row)->prepared(std::move(prepared));
        } else if (prepared.partial) {
          discard_partial(std::move(prepared.partial).value());
        }
      });
}

void DownloadRow::prepared(Prepared prepared) {
  // Cancelled, or failed, meanwhile: the engine will write nothing.
  if (m_state != State::Preparing) {
    if (prepared.partial) discard_partial(std::move(prepared.partial).value());
    return;
  }
  m_folder = std::move(prepared.folder);
  if (!prepared.partial) {
    /* Translators: the download folder, then why it cannot be written. */
    show_failure(printed(_("Cannot write to %s: %s"), isolated(m_folder).c_str(),
                         prepared.partial.error().c_str()));
    cancel();
    return;
  }
  m_partial = std::move(prepared.partial).value();
  m_state = State::Running;
  // The partial file is ours and empty: the engine writes over it.
  webkit_download_set_allow_overwrite(m_download.get(), TRUE);
  webkit_download_set_destination(m_download.get(), m_partial.c_str());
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
    /* Translators: bytes received so far, then the download's size,
       e.g. "100.0 kB of 400.0 kB". */
    set_status(printed(_("%s of %s"), format_size(received).c_str(), format_size(total).c_str()));
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(m_progress));
    set_status(format_size(received));
  }
}

void DownloadRow::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (self->m_state == State::Failed) return;
  self->remove_partial();
  bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  self->show_failure(cancelled ? _("Cancelled")
                               /* Translators: why a download stopped, as the engine words it. */
                               : printed(_("Failed: %s"), error->message));
}

void DownloadRow::on_finished(WebKitDownload*, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (self->m_state != State::Running) return;  // failed first, or never started
  self->m_state = State::Publishing;
  auto publish = [partial = self->m_partial, folder = self->m_folder, name = self->m_name] {
    return publish_partial_file(partial, folder, name);
  };
  run_off_main(std::move(publish),
               [alive = std::weak_ptr<DownloadRow*>(self->m_alive)](Result<std::string> published) {
                 // A row gone meanwhile leaves the file saved under its name.
                 if (auto row = alive.lock()) (*row)->published(std::move(published));
               });
}

void DownloadRow::published(Result<std::string> published) {
  if (!published) {
    remove_partial();
    show_failure(
        /* Translators: the file's name, then why it could not be saved. */
        printed(_("Failed: cannot save %s: %s"), isolated(m_name).c_str(),
                published.error().c_str()));
    return;
  }
  m_partial.clear();
  m_final = std::move(published).value();
  m_state = State::Done;
  GCharPtr shown(g_path_get_basename(m_final.c_str()));
  gtk_label_set_text(GTK_LABEL(m_name_label), shown.get());
  gtk_widget_set_tooltip_text(m_name_label, m_final.c_str());
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), 1.0);
  guint64 received = webkit_download_get_received_data_length(m_download.get());
  set_status(
      /* Translators: the folder the file was saved in, then its size. */
      printed(_("Saved in %s (%s)"), isolated(m_folder).c_str(),
              isolated(format_size(received)).c_str()));
  gtk_widget_hide(m_cancel);
  gtk_widget_show(m_open);
  gtk_widget_show(m_show);
  gtk_widget_show(m_dismiss);
  m_linger = g_timeout_add_seconds(kFinishedLingerSeconds, on_linger_over, this);
  over();
}

gboolean DownloadRow::on_linger_over(gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  self->m_linger = 0;
  self->m_bar.remove(self);
  return G_SOURCE_REMOVE;
}

void DownloadRow::show_failure(const std::string& reason) {
  m_state = State::Failed;
  set_status(in_direction(reason, gtk_widget_get_direction(m_status_label) == GTK_TEXT_DIR_RTL));
  gtk_style_context_add_class(gtk_widget_get_style_context(m_status_label), "error");
  gtk_widget_hide(m_progress);
  gtk_widget_hide(m_cancel);
  gtk_widget_show(m_dismiss);
  over();
}

void DownloadRow::over() {
  if (m_over) return;
  m_over = true;
  m_bar.row_over(this);
}

void DownloadRow::remove_partial() { discard_partial(std::exchange(m_partial, {})); }

void DownloadRow::on_cancel(GtkButton*, gpointer data) {
  static_cast<DownloadRow*>(data)->cancel();
}

void DownloadRow::on_open(GtkButton*, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (!self->m_final.empty()) hand_to_desktop(self->m_final);
}

void DownloadRow::on_show(GtkButton*, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  if (!self->m_final.empty()) show_in_folder(self->m_final, self->m_folder);
}

void DownloadRow::on_dismiss(GtkButton*, gpointer data) {
  auto* self = static_cast<DownloadRow*>(data);
  // Frees this row; nothing of it is touched afterwards.
  self->m_bar.remove(self);
}

DownloadBar::DownloadBar(GtkWindow* window)
    : m_window(retain(window)), m_slots(kRunning, kWaiting) {
  m_box =
      GTK_WIDGET(g_object_ref_sink(named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "downloads")));
  // The newest rows, scrolled when the window is short: the bar asks for
  // one row's height and takes up to three when there is room.
  m_shown_scroller = named(gtk_scrolled_window_new(nullptr, nullptr), "downloads-shown");
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_shown_scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(m_shown_scroller), TRUE);
  m_shown = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(m_shown_scroller), m_shown);
  // The theme's scrollbar would ask for more than a row by itself.
  GObjectPtr<GtkCssProvider> short_slider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(short_slider.get(), "slider { min-height: 12px; }", -1, nullptr);
  gtk_style_context_add_provider(
      gtk_widget_get_style_context(
          gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(m_shown_scroller))),
      GTK_STYLE_PROVIDER(short_slider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  m_footer = named(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8), "downloads-footer");
  gtk_widget_set_margin_start(m_footer, 6);
  m_more = named(gtk_menu_button_new(), "downloads-more");
  GtkWidget* popover = named(gtk_popover_new(m_more), "downloads-list");
  GtkWidget* list_scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list_scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(list_scroller), TRUE);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(list_scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(list_scroller), 420);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(list_scroller), 640);
  m_rest = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(list_scroller), m_rest);
  gtk_container_add(GTK_CONTAINER(popover), list_scroller);
  gtk_widget_show_all(list_scroller);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(m_more), popover);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_TOP);
  m_clear = named(gtk_button_new_with_label(_("Clear")), "downloads-clear");
  gtk_widget_set_tooltip_text(m_clear, _("Remove finished downloads from the list"));
  g_signal_connect(m_clear, "clicked", G_CALLBACK(on_clear), this);
  gtk_box_pack_start(GTK_BOX(m_footer), m_more, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(m_footer), m_clear, FALSE, FALSE, 0);

  gtk_box_pack_start(GTK_BOX(m_box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE,
                     0);
  gtk_box_pack_start(GTK_BOX(m_box), m_shown_scroller, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_box), m_footer, FALSE, FALSE, 0);
  gtk_widget_show_all(m_box);
  gtk_widget_set_no_show_all(m_box, TRUE);
  gtk_widget_hide(m_box);

  // Any close (the title bar's button, a key) comes this way.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
}

DownloadBar::~DownloadBar() {
  g_signal_handlers_disconnect_by_data(m_window.get(), this);
  g_signal_handlers_disconnect_by_data(m_clear, this);
  if (m_question) {
    g_object_remove_weak_pointer(G_OBJECT(m_question), reinterpret_cast<gpointer*>(&m_question));
    g_signal_handlers_disconnect_by_data(m_question, this);
    gtk_widget_destroy(m_question);
  }
  if (m_reaper) g_source_remove(m_reaper);
  if (m_closer) g_source_remove(m_closer);
  // No row starts another while the bar goes.
  m_cancelling = true;
  m_leaving.clear();
  m_rows.clear();
  gtk_widget_destroy(m_box);
  g_object_unref(m_box);
}

void DownloadBar::track(WebKitDownload* download, bool asked_by_user) {
  uint64_t id = m_next_id++;
  auto admission = m_slots.admit(id, asked_by_user);
  if (admission == DownloadSlots::Admission::Refuse) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    g_message("too many downloads waiting; not downloading %.200s", uri ? uri : "");
    webkit_download_cancel(download);
    return;
  }
  m_rows.push_back(std::make_unique<DownloadRow>(*this, download, id,
                                                 admission == DownloadSlots::Admission::Wait));
  forget_oldest_finished();
  relayout();
}

size_t DownloadBar::active() const {
  return std::count_if(m_rows.begin(), m_rows.end(), [](const auto& r) { return r->active(); });
}

void DownloadBar::row_over(DownloadRow* row) {
  // Once closing has cancelled them all, the engine's word that one is over
  // comes later; no waiting one may start in its place then either.
  if (!m_cancelling && !m_close_confirmed) {
    for (uint64_t id : m_slots.release(row->id())) {
      auto next =
          std::find_if(m_rows.begin(), m_rows.end(), [id](const auto& r) { return r->id() == id; });
      if (next != m_rows.end()) (*next)->start();
    }
  }
  row_changed();
}

void DownloadBar::row_changed() {
  relayout();
  close_when_let_go();
}

void DownloadBar::forget_oldest_finished() {
  size_t finished = m_rows.size() - active();
  for (auto it = m_rows.begin(); finished > kKeptFinished && it != m_rows.end();) {
    if ((*it)->active()) {
      ++it;
      continue;
    }
    it = m_rows.erase(it);
    --finished;
  }
}

void DownloadBar::remove(DownloadRow* row) {
  auto it =
      std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& r) { return r.get() == row; });
  if (it == m_rows.end()) return;
  // Freed from the main loop, outside the handler that asked.
  m_leaving.push_back(std::move(*it));
  m_rows.erase(it);
  GtkWidget* widget = row->widget();
  if (GtkWidget* parent = gtk_widget_get_parent(widget))
    gtk_container_remove(GTK_CONTAINER(parent), widget);
  if (!m_reaper) {
    m_reaper = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<DownloadBar*>(data);
          self->m_reaper = 0;
          self->m_leaving.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  relayout();
}

void DownloadBar::on_clear(GtkButton*, gpointer data) {
  auto* self = static_cast<DownloadBar*>(data);
  std::vector<DownloadRow*> finished;
  for (const auto& row : self->m_rows)
    if (!row->active()) finished.push_back(row.get());
  for (DownloadRow* row : finished) self->remove(row);
}

void DownloadBar::relayout() {
  // Newest first: the last few rows in the bar, the others in the list.
  size_t count = m_rows.size();
  int shown_min = 0;
  int shown_natural = 0;
  for (size_t i = 0; i < count; ++i) {
    GtkWidget* widget = m_rows[count - 1 - i]->widget();
    bool in_bar = i < kShownRows;
    GtkWidget* target = in_bar ? m_shown : m_rest;
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent != target) {
      if (parent) gtk_container_remove(GTK_CONTAINER(parent), widget);
      gtk_box_pack_start(GTK_BOX(target), widget, FALSE, FALSE, 0);
    }
    gtk_box_reorder_child(GTK_BOX(target), widget, in_bar ? int(i) : int(i - kShownRows));
    if (in_bar) {
      int min = 0;
      int natural = 0;
      gtk_widget_get_preferred_height(widget, &min, &natural);
      if (i == 0) shown_min = min;
      shown_natural += natural;
    }
  }
  // The scroller refuses a maximum below its minimum, and the other way.
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(m_shown_scroller), -1);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(m_shown_scroller),
                                             std::max(shown_natural, 1));
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(m_shown_scroller),
                                             std::max(shown_min, 1));

  size_t rest = count > kShownRows ? count - kShownRows : 0;
  size_t finished = count - active();
  if (rest > 0) {
    /* Translators: a button that lists the downloads not shown in the bar. */
    std::string label = printed(ngettext("%zu more download", "%zu more downloads", rest), rest);
    gtk_button_set_label(GTK_BUTTON(m_more), label.c_str());
    gtk_widget_show(m_more);
  } else {
    gtk_widget_hide(m_more);
    if (GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(m_more)))
      gtk_popover_popdown(popover);
  }
  gtk_widget_set_visible(m_clear, finished > 0);
  gtk_widget_set_visible(m_footer, rest > 0 || finished > 0);
  gtk_widget_set_visible(m_box, count > 0);
}

gboolean DownloadBar::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<DownloadBar*>(data);
  if (self->m_close_confirmed || self->active() == 0) return FALSE;
  self->ask_before_closing();
  return TRUE;  // the window stays until the answer
}

void DownloadBar::ask_before_closing() {
  if (m_question) {
    gtk_window_present(GTK_WINDOW(m_question));
    return;
  }
  size_t running = active();
  m_question = gtk_message_dialog_new(
      m_window.get(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      ngettext("A download is still running", "Downloads are still running", running));
  gtk_widget_set_name(m_question, "downloads-question");
  // The window may take it along when it goes.
  g_object_add_weak_pointer(G_OBJECT(m_question), reinterpret_cast<gpointer*>(&m_question));
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(m_question), "%s",
      printed(ngettext("Closing the window cancels %zu download.",
                       "Closing the window cancels %zu downloads.", running),
              running)
          .c_str());
  GtkWidget* keep =
      gtk_dialog_add_button(GTK_DIALOG(m_question), _("_Keep downloading"), kKeepDownloading);
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(m_question), _("_Cancel downloads"), kCancelDownloads);
  gtk_widget_set_name(keep, "downloads-keep");
  gtk_widget_set_name(cancel, "downloads-cancel-all");
  gtk_style_context_add_class(gtk_widget_get_style_context(cancel), "destructive-action");
  // Keeping is what a stray Enter does.
  gtk_dialog_set_default_response(GTK_DIALOG(m_question), kKeepDownloading);
  g_signal_connect(m_question, "response", G_CALLBACK(on_question_response), this);
  gtk_widget_show_all(m_question);
}

void DownloadBar::on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<DownloadBar*>(data);
  g_signal_handlers_disconnect_by_data(dialog, self);
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&self->m_question));
  self->m_question = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response != kCancelDownloads) return;  // kept, or the question itself closed
  self->m_close_confirmed = true;
  self->cancel_all();
  self->close_when_let_go();
}

void DownloadBar::close_when_let_go() {
  // The engine answers a cancel a moment later; the window (and its view)
  // goes once every download has been let go.
  if (!m_close_confirmed || active() > 0 || m_closer) return;
  m_closer = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DownloadBar*>(data);
        self->m_closer = 0;
        // The window's own close again, which nothing stops now.
        gtk_window_close(self->m_window.get());
        return G_SOURCE_REMOVE;
      },
      this);
}

void DownloadBar::cancel_all() {
  // Waiting ones are not to start in the place of those cancelled first.
  m_cancelling = true;
  std::vector<DownloadRow*> running;
  for (const auto& row : m_rows)
    if (row->active()) running.push_back(row.get());
  for (DownloadRow* row : running) row->cancel();
  m_cancelling = false;
}

FrameDownloads::FrameDownloads(WebKitWebView* view) : m_view(view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

FrameDownloads::~FrameDownloads() { g_signal_handlers_disconnect_by_data(m_view, this); }

gboolean FrameDownloads::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<FrameDownloads*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (!uri) return FALSE;
  // Every frame's response is noted, not only what looks like a file: the
  // engine's own choice to download comes after this.
  const auto now = std::chrono::steady_clock::now();
  auto& noted = self->m_from_frames;
  while (!noted.empty() && now - noted.front().at > kFrameNoteLife) noted.pop_front();
  noted.push_back({uri, now});
  if (noted.size() > kRememberedFrameResponses) {
    // A note pushed out by others could let its download pass as the top
    // document's: while frames crowd the list, no download is taken for it.
    noted.pop_front();
    self->m_crowded_until = now + kFrameNoteLife;
  }
  return FALSE;  // only watched: the decision is others'
}

bool FrameDownloads::take_from_frame(const std::string& address) {
  auto it = std::find_if(m_from_frames.begin(), m_from_frames.end(),
                         [&](const Noted& n) { return n.address == address; });
  if (it == m_from_frames.end()) return std::chrono::steady_clock::now() < m_crowded_until;
  m_from_frames.erase(it);
  return true;
}

DownloadAsker download_asker(WebKitDownload* download, NavigationPolicy& navigation,
                             FrameDownloads& frames, const OwnPageRule& own_pages,
                             const std::string& window_label) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = webkit_uri_request_get_uri(request);
  auto target = url::parse(uri ? uri : "");
  if (!target) return DownloadAsker::Nobody;
  bool from_frame = frames.take_from_frame(uri) || frames.take_from_frame(target->href());
  if (navigation.take_user_request(target->href())) return DownloadAsker::User;
  // A frame's download needs the user's own action, whatever the top page.
  if (from_frame || !own_pages) return DownloadAsker::Nobody;
  const char* top = webkit_web_view_get_uri(webkit_download_get_web_view(download));
  auto document = url::parse(top ? top : "");
  if (!document) return DownloadAsker::Nobody;
  Caller caller;
  caller.label = window_label;
  caller.url = &*document;
  caller.local = document->scheme() == kLocalScheme && document->hostname() == kLocalHost;
  return own_pages(caller) ? DownloadAsker::OwnPage : DownloadAsker::Nobody;
}

}  // namespace orvane::platform
