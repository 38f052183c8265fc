#include "tests/e2e/local_server.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/harness.h"

// Last: the X11 headers define macros (None, Status) that clash with names
// in the headers above.
#include <gdk/gdkx.h>

extern char** environ;

namespace orvane::e2e {

LocalServer::LocalServer() {
  char pattern[] = "/tmp/orvane-server-XXXXXX";
  m_folder = mkdtemp(pattern);
  std::string port_file = m_folder + "/port";
  // Stops by itself well after any test, should this process die first.
  std::vector<std::string> argv = {"python3", ORVANE_E2E_SOURCE_DIR "/download_server.py",
                                   port_file, "240"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int rc = posix_spawnp(&m_pid, "python3", nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start the test server";
    return;
  }
  bool listening = spin_until([&] { return std::filesystem::exists(port_file); }, 10s);
  if (!listening) {
    ADD_FAILURE() << "the test server did not start";
    return;
  }
  std::ifstream(port_file) >> m_port;
}

LocalServer::~LocalServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

std::string LocalServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

namespace {

// The child of the root window under the pointer once xdotool has moved it
// to (x, y): without a window manager, a toplevel itself.
unsigned long window_at(GdkDisplay* display, int x, int y) {
  ProgramRun run =
      run_program({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)}, {}, 10s);
  if (!run.exited || run.exit_code != 0) return 0;
  Display* x_display = gdk_x11_display_get_xdisplay(display);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  XQueryPointer(x_display, DefaultRootWindow(x_display), &root, &child, &root_x, &root_y, &win_x,
                &win_y, &mask);
  return child;
}

}  // namespace

void click_at(GtkWidget* toplevel, int x, int y, int button) {
  // Test programs run side by side on one X server and their windows
  // overlap: ours is raised until it is the one under the pointer.
  GdkWindow* window = gtk_widget_get_window(toplevel);
  unsigned long ours = gdk_x11_window_get_xid(window);
  bool on_top = false;
  for (int attempt = 0; attempt < 50 && !on_top; ++attempt) {
    gdk_window_raise(window);
    gdk_display_sync(gdk_window_get_display(window));
    spin_for(20ms);
    on_top = window_at(gdk_window_get_display(window), x, y) == ours;
  }
  ASSERT_TRUE(on_top) << "another window stays above ours at " << x << "," << y;
  ProgramRun run = run_program({"/usr/bin/xdotool", "click", std::to_string(button)}, {}, 10s);
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.standard_error;
}

void click_element(platform::Window& window, std::string_view selector, int button) {
  // A document just loaded may not have drawn its first frame yet, and
  // the engine drops input that comes before it: two frames, and the
  // element is where the click goes.
  js(window, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
             "return null;");
  Json rect = js(window, "const r = document.querySelector(" + Json(selector).dump() +
                             ").getBoundingClientRect();"
                             "return [Math.round(r.left + r.width / 2), Math.round(r.top + "
                             "r.height / 2)];");
  ASSERT_TRUE(rect.is_array()) << rect.dump();
  GtkWidget* view = GTK_WIDGET(window.web_view());
  GtkWidget* top = gtk_widget_get_toplevel(view);
  int x = 0, y = 0;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(view, top, rect[0].get<int>(), rect[1].get<int>(), &x, &y));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  click_at(top, origin_x + x, origin_y + y, button);
}

namespace {

GtkWidget* find_item(GtkWidget* widget, std::string_view label) {
  if (GTK_IS_MENU_ITEM(widget) && gtk_widget_get_visible(widget)) {
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    std::string plain;
    for (const char* c = text ? text : ""; *c; ++c)
      if (*c != '_') plain.push_back(*c);
    if (plain == label) return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = find_item(GTK_WIDGET(l->data), label);
  g_list_free(children);
  return found;
}

}  // namespace

GtkWidget* context_menu_item(std::string_view label) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = toplevels; l && !found; l = l->next) {
    GtkWidget* top = GTK_WIDGET(l->data);
    if (gtk_widget_get_mapped(top)) found = find_item(top, label);
  }
  g_list_free(toplevels);
  return found;
}

void click_widget(GtkWidget* item) {
  // A widget just shown has its place only after the next layout.
  ASSERT_TRUE(spin_until(
      [&] {
        GtkAllocation box;
        gtk_widget_get_allocation(item, &box);
        return gtk_widget_get_mapped(item) && box.x >= 0 && box.width > 1;
      },
      5s));
  GtkAllocation box;
  gtk_widget_get_allocation(item, &box);
  GtkWidget* top = gtk_widget_get_toplevel(item);
  int x = 0, y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(item, top, box.width / 2, box.height / 2, &x, &y));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  click_at(top, origin_x + x, origin_y + y);
}

}  // namespace orvane::e2e
