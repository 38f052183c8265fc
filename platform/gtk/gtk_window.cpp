#include "platform/gtk/gtk_window.h"

#include "platform/keys/keys_gtk.h"
#include "platform/keys/zoom_memory_gtk.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/engine_settings.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/heap_trim.h"
#include "platform/notifications/notifications_gtk.h"
#include "platform/channel/channel_gtk.h"
#include "platform/permissions/prompts_gtk.h"
#include "platform/recovery/recovery_gtk.h"
#include "platform/channel/relay_names.h"
#include "platform/navigation/away_bar_gtk.h"

extern const std::string_view host_api_js;
extern const std::string_view relay_js;

namespace orvane::platform {

namespace {

using relay_names::kChannel;
using relay_names::kWorld;

void add_top_frame_script(WebKitUserContentManager* content, std::string_view source,
                          const char* world) {
  struct ScriptUnref {
    void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
  };
  std::string text(source);
  std::unique_ptr<WebKitUserScript, ScriptUnref> script(
      world
          ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// A column of bars over the page's top edge takes input only while it holds
// a bar, and never moves the page: a button must not slide away from under
// the pointer as a bar appears.
void show_while_filled(GtkWidget* column) {
  auto update = [](GtkContainer* container, GtkWidget*, gpointer) {
    GList* children = gtk_container_get_children(container);
    gtk_widget_set_visible(GTK_WIDGET(container), children != nullptr);
    g_list_free(children);
  };
  g_signal_connect_after(column, "add", G_CALLBACK(+update), nullptr);
  g_signal_connect_after(column, "remove", G_CALLBACK(+update), nullptr);
  gtk_widget_set_no_show_all(column, TRUE);
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkApp& app, WindowConfig config)
    : m_app(app), m_config(std::move(config)) {
  m_content = adopt(webkit_user_content_manager_new());
  install_scripts();

  m_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", m_content.get(),
                                   "web-context", app.web_context(), nullptr));
  apply_view_settings(m_view, window_engine_settings());
  trim_heap_after_loads(m_view);
  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(m_window, m_config.title.c_str());
  gtk_window_set_default_size(m_window, m_config.width, m_config.height);
  if (m_config.min_width >= 0 || m_config.min_height >= 0) {
    GdkGeometry geometry{};
    geometry.min_width = m_config.min_width >= 0 ? m_config.min_width : 0;
    geometry.min_height = m_config.min_height >= 0 ? m_config.min_height : 0;
    gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (m_config.maximized) gtk_window_maximize(m_window);
  m_frame_downloads = std::make_unique<FrameDownloads>(m_view);
  m_navigation = std::make_unique<NavigationPolicy>(m_view);
  m_downloads = std::make_unique<DownloadBar>(m_window);
  m_find = std::make_unique<FindBar>(m_view);
  m_away = std::make_unique<AwayBar>(m_view, page_address(m_config.page),
                                     app.context().own_pages, m_config.label);
  // The web view fills the window between the bar that says the window has
  // left its own pages, above it, and the download bar below it, which take
  // no room while there are none. Prompts and the find bar lie over the
  // page's top edge.
  m_content_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(m_view));
  GtkWidget* prompt_column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(prompt_column, GTK_ALIGN_START);
  show_while_filled(prompt_column);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), prompt_column);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_find->widget());
  gtk_box_pack_start(m_content_box, m_away->widget(), FALSE, FALSE, 0);
  gtk_box_pack_end(m_content_box, m_downloads->widget(), FALSE, FALSE, 0);
  gtk_box_pack_end(m_content_box, overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_content_box));
  m_prompts =
      std::make_unique<PermissionPrompts>(m_view, GTK_BOX(prompt_column), app.permission_answers());
  app.notifications().watch(m_view);
  m_zoom = std::make_unique<ZoomMemory>(app.profile().data_folder);
  if (auto level = m_zoom->saved()) webkit_web_view_set_zoom_level(m_view, *level);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show_all(GTK_WIDGET(m_window));
  gtk_window_present(m_window);
  attach_helpers();
  load(m_config.page);
}

GtkWebWindow::~GtkWebWindow() {
  m_events->close();
  detach_helpers();
  if (m_window) {
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
  }
  if (m_content) g_signal_handlers_disconnect_by_data(m_content.get(), this);
}

void GtkWebWindow::attach_helpers() {
  m_recovery = std::make_unique<Recovery>(m_view, page_address(m_config.page), m_config.error_page);
  m_keys = std::make_unique<Accelerators>(m_window, m_view, *m_find,
                                          [zoom = m_zoom.get()](double level) {
                                            if (zoom) zoom->remember(level);
                                          });
  m_dialogs = std::make_unique<Dialogs>(m_window, m_view, m_config.title);
}

void GtkWebWindow::detach_helpers() {
  // All hold on to the view and its widgets, which go with the window.
  m_dialogs.reset();
  m_keys.reset();
  m_recovery.reset();
  m_prompts.reset();
  m_find.reset();
  m_away.reset();
  m_downloads.reset();
  m_navigation.reset();
  m_frame_downloads.reset();
}

void GtkWebWindow::install_scripts() {
  WebKitUserContentManager* content = m_content.get();
  // The host API first, then the relay in its own world, then the
  // application's scripts, which may use the host API at once.
  add_top_frame_script(content, host_api_js, nullptr);
  add_top_frame_script(content, relay_js, kWorld);
  for (const auto& script : m_config.init_scripts) add_top_frame_script(content, script, nullptr);

  // Registered in the relay's world only: page script, and every frame,
  // has no handle on it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, kWorld);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + kChannel).c_str(),
                   G_CALLBACK(on_script_message), this);
}

void GtkWebWindow::load(const Page& page) {
  if (!m_view) return;
  webkit_web_view_load_uri(m_view, page_address(page).c_str());
}

void GtkWebWindow::load_html(std::string_view html, std::string_view base_uri) {
  if (!m_view) return;
  webkit_web_view_load_html(m_view, std::string(html).c_str(), std::string(base_uri).c_str());
}

void GtkWebWindow::close() {
  if (m_window) gtk_window_close(m_window);
}

void GtkWebWindow::emit_to_document(const std::string& document, std::string message) {
  if (!m_view) return;
  if (m_outbox && m_outbox->accepts(document)) {
    m_outbox->hold(std::move(message));
    return;
  }
  // Never as a script run into the page: the engine runs those as the
  // user's own action, and a listener could then open windows or hand
  // addresses to the desktop.
  m_events->push(document, std::move(message));
}

const url::Url* GtkWebWindow::sender_url(const std::string& address) {
  if (address != m_sender_address) {
    auto parsed = url::parse(address);
    m_sender_address = address;
    m_sender = parsed ? std::optional<url::Url>(std::move(parsed).value()) : std::nullopt;
  }
  return m_sender ? &*m_sender : nullptr;
}

void GtkWebWindow::accept_download(WebKitDownload* download) {
  DownloadAsker asker =
      m_downloads && m_navigation && m_frame_downloads
          ? download_asker(download, *m_navigation, *m_frame_downloads, m_app.context().own_pages,
                           label())
          : DownloadAsker::Nobody;
  if (asker == DownloadAsker::Nobody) {
    webkit_download_cancel(download);
    return;
  }
  m_downloads->track(download, asker == DownloadAsker::User);
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // Waits are let go while the view can still take their answers.
  window->m_events->close();
  window->detach_helpers();
  window->m_window = nullptr;
  window->m_view = nullptr;
  window->m_app.window_closed(window);
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // A message still in flight when the window went: nothing is left to
  // serve it, and its page is going too.
  if (!window->m_view) {
    webkit_script_message_reply_return_error_message(reply, "window closed");
    return TRUE;
  }
  handle_host_message(window->m_app, *window, message, reply);
  return TRUE;
}

}  // namespace orvane::platform
