#include "platform/gtk/gtk_app.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/fatal.h"
#include "platform/operations/builtin_operations_gtk.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/local_scheme.h"
#include "platform/gtk/main_thread.h"
#include "platform/channel/wire.h"
#include "platform/gtk/single_instance.h"
#include "platform/notifications/notifications_gtk.h"
#include "platform/permissions/kept_answers_gtk.h"
#include "platform/startup/startup_id.h"

namespace orvane::platform {

namespace {

// The loop and its exit code are process-wide so that an exit request from
// another thread never touches an application object that may be gone.
GMainLoop* g_loop = nullptr;
std::atomic<int> g_exit_code{0};

// Main thread only, as is every exit request by the time it is taken.
enum class LoopPhase { NotRun, Running, Ended };
LoopPhase g_loop_phase = LoopPhase::NotRun;

gboolean quit_loop(gpointer code) {
  g_exit_code = GPOINTER_TO_INT(code);
  if (g_loop) g_main_loop_quit(g_loop);
  return G_SOURCE_REMOVE;
}

// Taken on the main thread. Once the loop has ended the main thread is
// tearing the application down on its way out of run(), with the code it
// already has: a late request must not end the process under it. A host
// that iterates the main context itself instead of calling run() has no
// loop for the request to end; the request then ends the process with the
// requested code, so that it is never lost.
void exit_on_request(int code) {
  switch (g_loop_phase) {
    case LoopPhase::Running:
      quit_loop(GINT_TO_POINTER(code));
      return;
    case LoopPhase::Ended:
      return;
    case LoopPhase::NotRun:
      std::exit(code);
  }
}

GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  GBytesPtr bytes(g_bytes_new_static(image.pixels.data(), image.pixels.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                         image.height, image.width * 4));
}

// An installed copy brings 16 to 512 pixels. The toolkit hands the window
// manager its icons smallest first in one property that holds 262144 values
// at most, and stops at the first that does not fit: 512 pixels never does,
// so the list ends below it, and what goes out is every size up to 256.
bool set_theme_icons(const std::string& name) {
  constexpr int kLargest = 256;
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (name.empty() || !gtk_icon_theme_has_icon(theme, name.c_str())) return false;
  gint* found = gtk_icon_theme_get_icon_sizes(theme, name.c_str());
  std::vector<int> sizes;
  for (gint* size = found; size && *size; ++size)
    if (*size > 0 && *size <= kLargest) sizes.push_back(*size);
  g_free(found);
  std::sort(sizes.begin(), sizes.end());
  GList* icons = nullptr;
  for (int size : sizes)
    if (GdkPixbuf* icon = gtk_icon_theme_load_icon(theme, name.c_str(), size,
                                                   GTK_ICON_LOOKUP_FORCE_SIZE, nullptr))
      icons = g_list_append(icons, icon);
  if (!icons) return false;
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  return true;
}

}  // namespace

std::string page_address(const Page& page) {
  if (const auto* url = std::get_if<url::Url>(&page)) return url->href();
  const auto& path = std::get<AssetPath>(page).path;
  std::string address = std::string(kLocalScheme) + "://" + std::string(kLocalHost);
  if (path.empty() || path.front() != '/') address += '/';
  return address + path;
}

AppBuilder::AppBuilder() = default;

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  m_setup = std::move(hook);
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(BuildContext context) {
  // Opening the display takes the launcher's startup id out of the
  // environment; a start that hands over to a running copy must pass it on.
  const char* launched_with = g_getenv("DESKTOP_STARTUP_ID");
  std::string startup_id = launched_with ? launched_with : "";
  // The window class comes from the product name, so that the desktop file's
  // StartupWMClass can name it.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("failed to initialize GTK: cannot open display ") +
                (display ? display : "(none)"));
  }
  // Initialising GDK sets the class from the program name; ours wins.
  if (!context.info.name.empty()) gdk_set_program_class(context.info.name.c_str());
  if (!context.access) return fail("no access rule configured");
  return std::unique_ptr<App>(std::make_unique<GtkApp>(std::move(context), std::move(m_handler),
                                                       std::move(m_setup), std::move(startup_id)));
}

GtkApp::GtkApp(BuildContext context, CommandHandler handler, SetupHook setup,
               std::string startup_id)
    : m_context(std::move(context)),
      m_handler(std::move(handler)),
      m_setup(std::move(setup)),
      m_startup_id(std::move(startup_id)) {
  adopt_main_thread();
  m_builtins = std::make_unique<Builtins>(*this);
  m_profile = create_profile(m_context.info);
  register_local_scheme(web_context(), m_context.assets);
  // Before any web process starts, so that none starts without the answers.
  m_kept_answers = std::make_unique<KeptAnswers>(
      web_context(), m_permission_answers,
      m_profile.data_folder.empty() ? "" : m_profile.data_folder + "/" + KeptAnswers::kFileName);
  const AppInfo& info = m_context.info;
  m_notifications = std::make_unique<DesktopNotifications>(
      info.identifier, info.display_name.empty() ? info.name : info.display_name);
  g_signal_connect(web_context(), "download-started", G_CALLBACK(on_download_started), this);
  // The theme's icon at every size it has, so that panels and switchers
  // need not scale one; the one built in where the theme has none, as in a
  // build folder.
  if (!set_theme_icons(m_context.info.identifier) && m_context.default_window_icon)
    gtk_window_set_default_icon(pixbuf_from(*m_context.default_window_icon).get());
}

GtkApp::~GtkApp() {
  g_signal_handlers_disconnect_by_data(web_context(), this);
  // A pending idle callback must not find a freed application.
  while (g_idle_remove_by_data(this)) {
  }
  m_closed.clear();
  m_windows.clear();
}

int GtkApp::run() {
  GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  g_loop = loop.get();
  // Only a process that runs its own loop is the desktop's copy of the
  // application; hosts that drive the context themselves never claim it.
  m_instance = std::make_unique<SingleInstance>(
      m_context.info.identifier, m_startup_id,
      [this](const std::string& startup_id) { raise(startup_id); });
  m_instance->claim([this](SingleInstance::Role role) {
    if (role == SingleInstance::Role::Handed) {
      // The running copy ends the launcher's sequence as it raises its
      // window; a start that was given no id has none to end.
      quit_loop(GINT_TO_POINTER(0));
      return;
    }
    if (auto done = start(); !done) fatal("failed to run setup hook", done.error());
  });
  g_loop_phase = LoopPhase::Running;
  g_main_loop_run(g_loop);
  g_loop_phase = LoopPhase::Ended;
  m_instance.reset();
  g_loop = nullptr;
  loop.reset();
  // Let the windows closed last, and the engine's own clean-up of them,
  // finish before the process goes.
  m_closed.clear();
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
  return g_exit_code;
}

Result<void> GtkApp::start() {
  // No window is declared in the build context; the hook makes them.
  if (m_started || !m_setup) return {};
  m_started = true;
  return m_setup(*this);
}

Result<Window*> GtkApp::create_window(WindowConfig config) {
  if (config.label.empty()) return fail("a window needs a label");
  if (window(config.label)) return fail("a window labelled `" + config.label + "` already exists");
  auto created = std::make_unique<GtkWebWindow>(*this, std::move(config));
  if (!created->gtk_window() || !created->web_view()) return fail("failed to create the web view");
  Window* handle = created.get();
  m_windows.push_back(std::move(created));
  return handle;
}

void GtkApp::raise(const std::string& startup_id) {
  // The first window open is the application's main one; a start before it
  // exists needs nothing, it shows itself when made.
  if (m_windows.empty() || !m_windows.front()->gtk_window()) return;
  GtkWindow* window = m_windows.front()->gtk_window();
  // Setting the id on a shown window ends the launcher's sequence with it;
  // the launch's own time then lets the window manager raise it as asked
  // for, where a later time would count as stealing the focus.
  if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
  if (auto time = startup_time(startup_id))
    gtk_window_present_with_time(window, *time);
  else
    gtk_window_present(window);
}

Window* GtkApp::window(std::string_view label) const {
  for (const auto& w : m_windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

void GtkApp::window_closed(GtkWebWindow* closed) {
  m_listeners.forget_view(closed);
  auto it = std::find_if(m_windows.begin(), m_windows.end(),
                         [&](const auto& w) { return w.get() == closed; });
  if (it == m_windows.end()) return;
  // The window object is inside its own destroy handler: it is freed once
  // the handler has returned, or with the application if the loop ends first.
  m_closed.push_back(std::move(*it));
  m_windows.erase(it);
  g_idle_add(
      [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->m_closed.clear();
        return G_SOURCE_REMOVE;
      },
      this);
  if (m_windows.empty()) quit_loop(GINT_TO_POINTER(0));
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  // Only a window's own pages download; anything else has no bar to show.
  WebKitWebView* view = webkit_download_get_web_view(download);
  for (const auto& w : static_cast<GtkApp*>(self)->m_windows) {
    if (view && w->web_view() == view) {
      w->accept_download(download);
      return;
    }
  }
  webkit_download_cancel(download);
}

void GtkApp::emit(std::string_view event, const Json& payload) {
  // Windows belong to the main thread; an event from elsewhere waits for it.
  // It holds only a weak handle on the application, which the main thread
  // may destroy first: the same thread then finds it expired.
  if (!on_main_thread()) {
    post_to_main([app = std::weak_ptr<GtkApp* const>(m_self), event = std::string(event),
                  payload = payload] {
      if (auto alive = app.lock()) (*alive)->deliver(event, payload);
    });
    return;
  }
  deliver(event, payload);
}

void GtkApp::deliver(std::string_view event, const Json& payload) {
  g_assert(on_main_thread());
  // Written out once, for every document that listens.
  std::string message;
  for (const auto& listening : m_listeners.documents_for(std::string(event))) {
    for (const auto& w : m_windows) {
      if (w.get() != listening.view) continue;
      if (message.empty())
        message = wire::event_message(event,
                                      payload.dump(-1, ' ', false, Json::error_handler_t::replace));
      w->emit_to_document(listening.document, message);
    }
  }
}

void GtkApp::request_exit(int code) {
  // Always posted, even from the main thread: g_main_context_invoke would run
  // it on the asking thread whenever no loop holds the context, as after
  // run() has returned, and end the process there while the main thread
  // destroys the windows.
  post_to_main([code] { exit_on_request(code); });
}

}  // namespace orvane::platform
