// What needs the real pointer and keyboard focus: Ctrl+wheel zoom and the
// window's dialogs, typed into as a person would. Run alone, so that no
// other test's window takes the focus or lies under the pointer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/gtk/gobject_ptr.h"
#include "tests/e2e/recovery_shell.h"

namespace orvane::e2e {
namespace {

TEST(RecoveryInput, ControlWheelZoomsAndThePlainWheelScrolls) {
  ASSERT_TRUE(panel_server().start());
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  WebKitWebView* view = window.web_view();
  webkit_web_view_set_zoom_level(view, 1.0);
  // The wheel with Ctrl held, over the page.
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
  ASSERT_TRUE(
      xdotool({"mousemove", "--sync", std::to_string(left + 200), std::to_string(top + 200)}));
  ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"}));
  EXPECT_TRUE(
      spin_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - 1.25) < 1e-6; }, 5s))
      << webkit_web_view_get_zoom_level(view);
  ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"}));
  EXPECT_TRUE(
      spin_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - 1.1) < 1e-6; }, 5s))
      << webkit_web_view_get_zoom_level(view);
  // Without Ctrl the wheel scrolls the page and leaves the zoom alone.
  ASSERT_TRUE(xdotool({"click", "5", "click", "5"}));
  EXPECT_TRUE(spin_until(
      [&] {
        JsOutcome out = run_js(window, "return window.scrollY > 0;");
        return out.ok && out.value == true;
      },
      5s));
  EXPECT_NEAR(webkit_web_view_get_zoom_level(view), 1.1, 1e-6);
  webkit_web_view_set_zoom_level(view, 1.0);
}

GtkWindow* open_dialog(platform::Window& window) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        gtk_window_get_transient_for(w) == window.gtk_window())
      found = w;
  }
  g_list_free(toplevels);
  return found;
}

GtkWindow* wait_for_dialog(platform::Window& window) {
  GtkWindow* dialog = nullptr;
  spin_until([&] { return (dialog = open_dialog(window)) != nullptr; });
  // Mapped, so that X input reaches it.
  spin_until([&] { return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog)); });
  return dialog;
}

std::string message_of(GtkWindow* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string message = text ? text : "";
  g_free(text);
  return message;
}

TEST(RecoveryInput, ScriptDialogsAreTitledWithTheHostAndAnsweredFromTheKeyboard) {
  platform::Window& window = main_window();
  load_address(window, panel_address());
  ASSERT_TRUE(shows_panel(window));
  struct Case {
    const char* call;
    const char* message;
    std::vector<std::vector<std::string>> input;  // xdotool commands to the dialog
    Json result;
  } cases[] = {
      {"alert('Saved <b>all</b> & done')", "Saved <b>all</b> & done", {{"key", "Return"}}, nullptr},
      {"confirm('Leave %s %d?')", "Leave %s %d?", {{"key", "Return"}}, true},
      {"confirm('Leave?')", "Leave?", {{"key", "Escape"}}, false},
      {"prompt('Name?', 'someone')", "Name?", {{"type", "Ada"}, {"key", "Return"}}, "Ada"},
      {"prompt('Name?', 'someone')", "Name?", {{"key", "Return"}}, "someone"},
      {"prompt('Name?')", "Name?", {{"key", "Escape"}}, nullptr},
  };
  for (const auto& c : cases) {
    js(window, std::string("window.__answer = undefined; setTimeout(() => { window.__answer = "
                           "{ value: ") +
                   c.call + " }; }, 200);");
    GtkWindow* dialog = wait_for_dialog(window);
    ASSERT_NE(dialog, nullptr) << c.call;
    EXPECT_STREQ(gtk_window_get_title(dialog), "127.0.0.1") << c.call;
    EXPECT_EQ(message_of(dialog), c.message) << c.call;
    // The page waits for the answer; the window does not. (The call starts
    // after a moment so that the test's own script has answered first.)
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window.gtk_window())));
    // Typed into the dialog as it has the keyboard, as a person would.
    ASSERT_TRUE(xdotool({"windowfocus", xid(dialog)}));
    for (const auto& input : c.input) ASSERT_TRUE(xdotool(input));
    EXPECT_TRUE(spin_until([&] { return open_dialog(window) == nullptr; })) << c.call;

    EXPECT_TRUE(spin_until([&] {
      JsOutcome out = run_js(window, "return window.__answer ?? null;");
      return out.ok && out.value.is_object();
    })) << c.call;
    EXPECT_EQ(js(window, "return window.__answer.value ?? null;"), c.result) << c.call;
  }
}

TEST(RecoveryInput, SignInPromptIsTitledWithTheHostAndSendsTheCredentials) {
  platform::Window& window = main_window();
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + "/auth";

  // Cancelled: the engine drops that load and the page before stays, with
  // no error page in its place.
  load_address(window, panel_address());
  js(window, "window.__before = true;");
  webkit_web_view_load_uri(window.web_view(), address.c_str());
  GtkWindow* dialog = wait_for_dialog(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(dialog), "127.0.0.1");
  ASSERT_TRUE(xdotool({"windowfocus", xid(dialog)}));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(spin_until([&] { return open_dialog(window) == nullptr; }));
  EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window.web_view()); }));
  spin_for(500ms);
  EXPECT_EQ(uri_of(window), panel_address());
  EXPECT_EQ(js(window, "return window.__before ?? false;"), true);
  EXPECT_TRUE(error_page(window).is_null());

  // Signed in, typed as a person would.
  webkit_web_view_load_uri(window.web_view(), address.c_str());
  dialog = wait_for_dialog(window);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(xdotool({"windowfocus", xid(dialog)}));
  ASSERT_TRUE(xdotool({"type", "ada"}));
  ASSERT_TRUE(xdotool({"key", "Tab"}));
  ASSERT_TRUE(xdotool({"type", "s3cret"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_TRUE(spin_until([&] {
    JsOutcome out = run_js(window, "return document.getElementById('in')?.textContent ?? null;");
    return out.ok && out.value == "signed in";
  }));
}

TEST(RecoveryInput, ClosingTheWindowWithADialogOpenLeavesNothingBehind) {
  platform::Window& window = window_on("dialogs", panel_address());
  ASSERT_TRUE(shows_panel(window));
  js(window, "setTimeout(() => alert('still here'), 200);");
  GtkWindow* dialog = wait_for_dialog(window);
  ASSERT_NE(dialog, nullptr);
  auto watched = platform::retain(GTK_WIDGET(dialog));
  close_window(window);
  EXPECT_EQ(shell().window("dialogs"), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(watched.get()));
  EXPECT_TRUE(gtk_widget_in_destruction(watched.get()) || !gtk_widget_get_parent(watched.get()));
}

}  // namespace
}  // namespace orvane::e2e
