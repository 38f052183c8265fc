// The window's own keys and bars, driven as a person would: keys typed and
// buttons clicked through the X server (xdotool), on an X server of this
// binary's own so that the keyboard focus and the pointer are ours alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.h"
#include "config/identity.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/url/url.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"
#include "tests/e2e/widget_tree.h"

// Last: Xlib's macros (None, Bool, Status) clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPanelOrigin = std::string("https://") + config::kPanelHost;

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = run_program(argv, {}, 20s);
  return run.exited && run.exit_code == 0;
}

std::string xid(GtkWindow* window) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

// Gives `window` the keyboard, as clicking into it would; keys typed then
// are real key events, as the server sends them to the focused window.
void focus(platform::Window& window) {
  GtkWindow* top = window.gtk_window();
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(top)); }, 5s));
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", xid(top)}));
  ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(top) == TRUE; }, 5s));
}

void press(const std::string& keys) { ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys})); }

GtkWidget* named(platform::Window& window, const char* name) {
  GtkWidget* found = nullptr;
  walk(GTK_WIDGET(window.gtk_window()), [&](GtkWidget* w) {
    if (!found && g_strcmp0(gtk_widget_get_name(w), name) == 0) found = w;
  });
  return found;
}

bool shown(platform::Window& window, const char* name) {
  GtkWidget* widget = named(window, name);
  return widget && gtk_widget_get_mapped(widget);
}

std::string label_text(GtkWidget* widget) {
  std::string text;
  walk(widget, [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON))
      text += gtk_label_get_text(GTK_LABEL(w));
  });
  return text;
}

GtkWidget* button_labelled(GtkWidget* within, const std::string& label) {
  GtkWidget* found = nullptr;
  walk(within, [&](GtkWidget* w) {
    if (found || !GTK_IS_BUTTON(w)) return;
    const char* text = gtk_button_get_label(GTK_BUTTON(w));
    if ((text ? text : "") == label) found = w;
  });
  return found;
}

std::string uri_of(platform::Window& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  return uri ? uri : "";
}

void screenshot(const char* name) {
  const char* folder = std::getenv("ORVANE_E2E_SCREENSHOTS");
  if (!folder) return;
  spin_for(300ms);
  run_program({"/usr/bin/import", "-window", "root", std::string(folder) + "/" + name}, {}, 20s);
}

// A panel page that records the keys it sees, so that a test can tell
// the window's keys from the page's.
void open_panel_page(const std::string& body, const std::string& path = "/app/qaltis") {
  load_page(main_window(),
            "<!doctype html><html><head><meta charset=utf-8><title>panel</title><script>"
            "window.keysSeen = [];"
            "addEventListener('keydown', e => { if (e.key.length === 1) keysSeen.push(e.key); });"
            "</script></head><body style='font: 20px sans-serif'>" +
                body + "</body></html>",
            kPanelOrigin + path);
}

// --- Find in page.

struct Selection {
  std::string text;
  std::string in;  // the id of the element it starts in
  bool operator==(const Selection&) const = default;
};

Selection selection() {
  Json got = js(main_window(),
                "const s = getSelection();"
                "const at = s.anchorNode && (s.anchorNode.nodeType === 1 ? s.anchorNode"
                "  : s.anchorNode.parentElement);"
                "return [s.toString(), at ? at.id : ''];");
  return {got[0].get<std::string>(), got[1].get<std::string>()};
}

TEST(WindowKeys, ControlFFindsInThePageStepsWithEnterAndClosesWithEscape) {
  open_panel_page(
      "<p><span id=a1>Apple</span> pear <span id=a2>apple</span> plum "
      "<span id=a3>APPLE</span> fig</p>");
  focus(main_window());
  ASSERT_FALSE(shown(main_window(), "find-bar"));
  press("ctrl+f");
  ASSERT_TRUE(spin_until([] { return shown(main_window(), "find-bar"); }, 5s));
  GtkWidget* entry = named(main_window(), "find-entry");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(spin_until([&] { return gtk_widget_has_focus(entry) == TRUE; }, 5s));

  ASSERT_TRUE(xdotool({"type", "--delay", "40", "apple"}));
  GtkWidget* count = named(main_window(), "find-count");
  EXPECT_TRUE(spin_until([&] { return label_text(count) == "3 matches"; }, 5s))
      << label_text(count);
  EXPECT_TRUE(spin_until(
      [] {
        return selection() == Selection{"Apple", "a1"};
      },
      5s))
      << selection().text << " in " << selection().in;
  // None of what was typed reached the page.
  EXPECT_EQ(js(main_window(), "return keysSeen;"), Json::array());
  screenshot("find-bar.png");

  struct Step {
    const char* keys;
    Selection then;
  } steps[] = {
      {"Return", {"apple", "a2"}},       {"Return", {"APPLE", "a3"}},
      {"Return", {"Apple", "a1"}},  // round again from the top
      {"shift+Return", {"APPLE", "a3"}}, {"shift+Return", {"apple", "a2"}},
  };
  for (const auto& step : steps) {
    press(step.keys);
    EXPECT_TRUE(spin_until([&] { return selection() == step.then; }, 5s))
        << step.keys << " then " << step.then.in << ": " << selection().text << " in "
        << selection().in;
  }

  // Text that is nowhere in the page says so.
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "zz"}));
  EXPECT_TRUE(spin_until([&] { return label_text(count) == "No matches"; }, 5s))
      << label_text(count);

  press("Escape");
  EXPECT_TRUE(spin_until([] { return !shown(main_window(), "find-bar"); }, 5s));
  // The page has the keys again.
  EXPECT_TRUE(spin_until(
      [] { return gtk_widget_has_focus(GTK_WIDGET(main_window().web_view())) == TRUE; }, 5s));
  // The page hears of the focus a moment after the view has it.
  EXPECT_TRUE(
      spin_until([] { return js(main_window(), "return document.hasFocus();") == true; }, 5s));

  // Opened again, it starts from the text it had, selected, so that
  // typing replaces it.
  press("ctrl+f");
  ASSERT_TRUE(spin_until([] { return shown(main_window(), "find-bar"); }, 5s));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "plum"}));
  EXPECT_TRUE(spin_until([&] { return label_text(count) == "1 match"; }, 5s)) << label_text(count);
  EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(entry))), "plum");
  press("Escape");
  EXPECT_TRUE(spin_until([] { return !shown(main_window(), "find-bar"); }, 5s));
}

// Where `widget` starts across the page, from the view's left edge.
int left_in_view(GtkWidget* widget) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, GTK_WIDGET(main_window().web_view()), 0, 0, &x, &y);
  return x;
}

TEST(WindowKeys, TheFindBarAndTheAwayBarMirrorRightToLeft) {
  // As the toolkit lays out every widget for a right-to-left language.
  struct Direction {
    Direction() { gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL); }
    ~Direction() { gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR); }
  } rtl;
  load_page(main_window(), "<!doctype html><html dir=rtl><p>سیب apple</p></html>",
            "https://elsewhere.example/fa");
  ASSERT_TRUE(spin_until([] { return shown(main_window(), "away-bar"); }, 5s));
  focus(main_window());
  press("ctrl+f");
  ASSERT_TRUE(spin_until([] { return shown(main_window(), "find-bar"); }, 5s));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "apple"}));
  GtkWidget* count = named(main_window(), "find-count");
  EXPECT_TRUE(spin_until([&] { return label_text(count) == "1 match"; }, 5s)) << label_text(count);
  spin_for(200ms);
  const int view_width = gtk_widget_get_allocated_width(GTK_WIDGET(main_window().web_view()));
  // The find bar in the page's top left corner, read from the right: the
  // field first, the close button last.
  GtkWidget* bar = named(main_window(), "find-bar");
  EXPECT_LT(left_in_view(bar) + gtk_widget_get_allocated_width(bar), view_width / 2);
  EXPECT_GT(left_in_view(named(main_window(), "find-entry")),
            left_in_view(named(main_window(), "find-close")));
  // The away bar's button on the left, its text on the right.
  GtkWidget* away = named(main_window(), "away-bar");
  GtkWidget* back = button_labelled(away, "_Back to the panel");
  ASSERT_TRUE(back);
  EXPECT_LT(left_in_view(back), view_width / 2);
  screenshot("bars-rtl.png");
  press("Escape");
  EXPECT_TRUE(spin_until([] { return !shown(main_window(), "find-bar"); }, 5s));
}

// --- Full screen, with a stand-in for the window manager's part.

// What a window manager does with a toplevel's full-screen requests: it
// hears the client message on the root window and answers by setting the
// window's state property, which the toolkit reads back.
class FullScreenManager {
 public:
  FullScreenManager() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
  }
  ~FullScreenManager() {
    if (m_display) XCloseDisplay(m_display);
  }
  explicit operator bool() const { return m_display != nullptr; }

  // Answers the requests that have come in; returns how many there were.
  int serve() {
    int served = 0;
    Atom state = XInternAtom(m_display, "_NET_WM_STATE", False);
    Atom full = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != state) continue;
      if (Atom(event.xclient.data.l[1]) != full && Atom(event.xclient.data.l[2]) != full) continue;
      long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      m_full = action == 1 || (action == 2 && !m_full);
      if (m_full)
        XChangeProperty(m_display, event.xclient.window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
      else
        XDeleteProperty(m_display, event.xclient.window, state);
      XSync(m_display, False);
      ++served;
    }
    return served;
  }

 private:
  Display* m_display;
  bool m_full = false;
};

bool full_screen(platform::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

TEST(WindowKeys, F11TogglesFullScreen) {
  FullScreenManager manager;
  ASSERT_TRUE(manager);
  open_panel_page("<p>full</p>");
  focus(main_window());
  ASSERT_FALSE(full_screen(main_window()));
  for (bool expected : {true, false, true, false}) {
    press("F11");
    EXPECT_TRUE(spin_until(
        [&] {
          manager.serve();
          return full_screen(main_window()) == expected;
        },
        5s))
        << "after F11, full screen should be " << expected;
  }
  EXPECT_EQ(js(main_window(), "return keysSeen;"), Json::array());
}

// --- Print.

GtkWindow* print_dialog() {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(w), "GtkPrintUnixDialog") == 0 &&
        gtk_widget_get_mapped(GTK_WIDGET(w)))
      found = w;
  }
  g_list_free(toplevels);
  return found;
}

TEST(WindowKeys, ControlPOpensThePrintDialogAndTheWindowKeepsGoing) {
  open_panel_page("<p id=doc>to print</p>");
  focus(main_window());
  press("ctrl+p");
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(spin_until([&] { return (dialog = print_dialog()) != nullptr; }, 10s));
  EXPECT_EQ(gtk_window_get_transient_for(dialog), main_window().gtk_window());
  // The page still runs while the dialog waits for its answer.
  EXPECT_EQ(js(main_window(), "return document.getElementById('doc').textContent;"), "to print");
  // A second Ctrl+P brings the same dialog back rather than another.
  focus(main_window());
  press("ctrl+p");
  spin_for(300ms);
  int dialogs = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (g_strcmp0(G_OBJECT_TYPE_NAME(l->data), "GtkPrintUnixDialog") == 0) ++dialogs;
  g_list_free(toplevels);
  EXPECT_EQ(dialogs, 1);
  // Cancelled from the keyboard.
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", xid(dialog)}));
  press("Escape");
  EXPECT_TRUE(spin_until([] { return print_dialog() == nullptr; }, 5s));
  EXPECT_EQ(js(main_window(), "return keysSeen;"), Json::array());
}

// --- Close.

platform::Window& another_window(const std::string& label) {
  platform::WindowConfig config;
  config.label = label;
  config.title = label;
  auto created = shell().create_window(std::move(config));
  if (!created) std::abort();
  platform::Window& window = *created.value();
  load_page(window, "<!doctype html><p>another</p>", kPanelOrigin + "/app/" + label);
  return window;
}

TEST(WindowKeys, ControlQAndControlWCloseTheWindowAsItsCloseButtonDoes) {
  for (const char* keys : {"ctrl+w", "ctrl+q"}) {
    SCOPED_TRACE(keys);
    const std::string label = std::string("closing-") + (keys[5] == 'w' ? "w" : "q");
    platform::Window& window = another_window(label);
    // Whatever hooks the close request sees the key's close too, and may
    // keep the window: the key goes the close button's way.
    int asked = 0;
    gulong keep =
        g_signal_connect(window.gtk_window(), "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                           ++*static_cast<int*>(count);
                           return TRUE;
                         }),
                         &asked);
    focus(window);
    press(keys);
    EXPECT_TRUE(spin_until([&] { return asked == 1; }, 5s));
    spin_for(300ms);
    ASSERT_NE(shell().window(label), nullptr) << "closed past the close request";
    g_signal_handler_disconnect(window.gtk_window(), keep);
    focus(window);
    press(keys);
    EXPECT_TRUE(spin_until([&] { return shell().window(label) == nullptr; }, 5s));
  }
  EXPECT_NE(shell().window(config::kMainWindowLabel), nullptr);
}

// --- The mouse's back and forward buttons.

std::string escaped(const std::string& text) {
  platform::GCharPtr out(g_uri_escape_string(text.c_str(), nullptr, FALSE));
  return out.get();
}

// A page the test server makes of `html`, under `name`.
std::string served_page(const LocalServer& server, const std::string& name,
                        const std::string& html) {
  return server.url("/page/" + name + "?html=" + escaped(html));
}

TEST(WindowKeys, MouseButtons8And9GoBackAndForward) {
  LocalServer server;
  const std::string first = served_page(server, "first", "<p style='height:400px'>first</p>");
  const std::string second = served_page(server, "second", "<p style='height:400px'>second</p>");
  load_address(main_window(), first);
  load_address(main_window(), second);
  ASSERT_EQ(uri_of(main_window()), second);
  struct Step {
    int button;
    std::string then;
  } steps[] = {{8, first}, {9, second}, {8, first}};
  for (const auto& step : steps) {
    click_element(main_window(), "p", step.button);
    EXPECT_TRUE(spin_until(
        [&] {
          return uri_of(main_window()) == step.then &&
                 !webkit_web_view_is_loading(main_window().web_view());
        },
        10s))
        << "button " << step.button << ": " << uri_of(main_window());
  }
}

// --- Away from the panel.

// A window of its own whose page is `address`, as the panel is the main
// window's: its origin is the window's own.
platform::Window& window_on(const std::string& label, const std::string& address) {
  platform::WindowConfig config;
  config.label = label;
  config.title = label;
  config.page = *url::parse(address);
  auto created = shell().create_window(std::move(config));
  if (!created) std::abort();
  platform::Window& window = *created.value();
  spin_until(
      [&] { return uri_of(window) == address && !webkit_web_view_is_loading(window.web_view()); });
  return window;
}

void close(platform::Window& window) {
  std::string label = window.label();
  window.close();
  spin_until([&] { return shell().window(label) == nullptr; });
}

// The same server under another name: another origin.
std::string on_other_origin(std::string address) {
  return address.replace(address.find("127.0.0.1"), 9, "localhost");
}

TEST(AwayBar, ALinkOffThePanelShowsTheSiteAndTheWayBack) {
  LocalServer server;
  const std::string away = on_other_origin(served_page(server, "elsewhere", "<h1>elsewhere</h1>"));
  const std::string panel =
      served_page(server, "panel", "<h1>panel</h1><a id=out href='" + away + "'>out</a>");
  platform::Window& window = window_on("leaving", panel);
  js(window, "sessionStorage.setItem('state', 'kept'); return null;");
  EXPECT_FALSE(shown(window, "away-bar"));
  GtkWidget* view = GTK_WIDGET(window.web_view());

  click_element(window, "#out");
  ASSERT_TRUE(spin_until([&] { return uri_of(window) == away; }, 10s)) << uri_of(window);
  ASSERT_TRUE(spin_until([&] { return shown(window, "away-bar"); }, 5s));
  GtkWidget* bar = named(window, "away-bar");
  EXPECT_EQ(label_text(bar), "You are on \u2068localhost\u2069, outside the panel.");
  // Slim: a line of text and a button, above the page.
  EXPECT_LT(gtk_widget_get_allocated_height(bar), 60);
  int bar_x = 0, bar_y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(bar, view, 0, 0, &bar_x, &bar_y));
  EXPECT_LT(bar_y, 0);
  screenshot("away-bar.png");

  GtkWidget* back = button_labelled(bar, "_Back to the panel");
  ASSERT_TRUE(back);
  click_widget(back);
  ASSERT_TRUE(spin_until(
      [&] { return uri_of(window) == panel && !webkit_web_view_is_loading(window.web_view()); },
      10s))
      << uri_of(window);
  EXPECT_TRUE(spin_until([&] { return !shown(window, "away-bar"); }, 5s));
  // Back through history, as the panel was left: a step back, not a new entry.
  EXPECT_EQ(js(window, "return sessionStorage.getItem('state');"), "kept");
  EXPECT_TRUE(webkit_web_view_can_go_forward(window.web_view()));
  close(window);
}

TEST(AwayBar, WithNoPanelBehindItTheWayBackLoadsTheWindowsOwnPage) {
  LocalServer server;
  const std::string home = served_page(server, "start", "start");
  platform::Window& window = window_on("straight-out", home);
  // The window's own page is never "away", whatever the access rule says.
  spin_for(300ms);
  EXPECT_FALSE(shown(window, "away-bar"));
  // Sent elsewhere with no page of its own left in its history.
  webkit_web_view_load_html(window.web_view(), "<p>elsewhere</p>",
                            on_other_origin(server.url("/x")).c_str());
  ASSERT_TRUE(spin_until([&] { return shown(window, "away-bar"); }, 5s));
  EXPECT_EQ(label_text(named(window, "away-bar")), "You are on \u2068localhost\u2069, outside the panel.");
  click_widget(button_labelled(named(window, "away-bar"), "_Back to the panel"));
  EXPECT_TRUE(spin_until([&] { return uri_of(window) == home; }, 10s)) << uri_of(window);
  EXPECT_TRUE(spin_until([&] { return !shown(window, "away-bar"); }, 5s));
  close(window);
}

// --- Page dialogs.

GtkWindow* open_dialog(platform::Window& window) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_mapped(GTK_WIDGET(w)) &&
        gtk_window_get_transient_for(w) == window.gtk_window())
      found = w;
  }
  g_list_free(toplevels);
  return found;
}

// How wide `text` is in the font of `widget`.
int text_width(GtkWidget* widget, const std::string& text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return width;
}

TEST(PageDialogs, AreSizedToTheirTitleAndText) {
  LocalServer server;
  const std::string host = "a-rather-long-host-name-for-a-dialog-title.localhost";
  std::string address = served_page(server, "dialogs", "<p>dialogs</p>");
  address.replace(address.find("127.0.0.1"), 9, host);
  platform::Window& window = window_on("dialogs", address);
  struct Case {
    const char* call;
    std::string message;
  } cases[] = {
      {"alert('p')", "p"},
      {"confirm('Save the changes you made to this report before you leave?')",
       "Save the changes you made to this report before you leave?"},
      {"prompt('Name?', '')", "Name?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    js(window, std::string("setTimeout(() => ") + c.call + ", 100); return null;");
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = open_dialog(window)) != nullptr; }, 10s));
    EXPECT_EQ(std::string(gtk_window_get_title(dialog)), host);
    spin_for(300ms);
    int width = 0, height = 0;
    gtk_window_get_size(dialog, &width, &height);
    // The title whole beside the window manager's buttons, and the text on
    // a line or two.
    EXPECT_GE(width, text_width(GTK_WIDGET(dialog), host) + 64) << width << "x" << height;
    EXPECT_GE(width, std::min(text_width(GTK_WIDGET(dialog), c.message), 400))
        << width << "x" << height;
    if (c.message == "p") screenshot("alert.png");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return open_dialog(window) == nullptr; }, 5s));
  }
  close(window);
}

// --- Zoom kept.

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WindowKeys, TheZoomLevelIsKeptInTheProfileForTheNextWindow) {
  const fs::path file = fs::path(g_get_user_data_dir()) / "orvane-qaltis" / "zoom-level";
  open_panel_page("<p>zoom</p>");
  WebKitWebView* view = main_window().web_view();
  focus(main_window());
  press("ctrl+0");
  ASSERT_TRUE(spin_until([&] { return read_text(file) == "1\n"; }, 5s)) << read_text(file);
  press("ctrl+plus");
  press("ctrl+plus");
  EXPECT_TRUE(
      spin_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - 1.25) < 1e-6; }, 5s));
  EXPECT_TRUE(spin_until([&] { return read_text(file) == "1.25\n"; }, 5s)) << read_text(file);
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  // A window made now, as at the next start, opens at that level.
  platform::Window& next = another_window("zoomed");
  EXPECT_NEAR(webkit_web_view_get_zoom_level(next.web_view()), 1.25, 1e-6);
  next.close();
  spin_until([] { return shell().window("zoomed") == nullptr; });
  focus(main_window());
  press("ctrl+0");
  EXPECT_TRUE(spin_until([&] { return read_text(file) == "1\n"; }, 5s)) << read_text(file);
}

}  // namespace
}  // namespace orvane::e2e
