// Pages asking for location and notifications in the real shell: the bar
// that asks the user, answered with real clicks, and what the page gets.
// This binary has an X server of its own, so that no other test's window
// can be where the pointer clicks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

constexpr char kBarName[] = "permission-prompt";

template <class Visit>
void walk(GtkWidget* widget, const Visit& visit) {
  visit(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  std::vector<GtkWidget*> children;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer list) {
        static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
      },
      &children);
  for (GtkWidget* child : children) walk(child, visit);
}

// Every bar asking the user, top to bottom.
std::vector<GtkWidget*> prompt_bars(platform::Window& window = main_window()) {
  std::vector<GtkWidget*> found;
  walk(GTK_WIDGET(window.gtk_window()), [&](GtkWidget* w) {
    if (g_strcmp0(gtk_widget_get_name(w), kBarName) == 0 && gtk_widget_get_mapped(w))
      found.push_back(w);
  });
  return found;
}

std::string bar_text(GtkWidget* bar) {
  std::string text;
  walk(bar, [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && !GTK_IS_ACCEL_LABEL(w) && !gtk_widget_get_ancestor(w, GTK_TYPE_BUTTON))
      text += gtk_label_get_text(GTK_LABEL(w));
  });
  return text;
}

// The bar's button labelled `label`; "" for the close button, which has
// an icon only.
GtkWidget* bar_button(GtkWidget* bar, const std::string& label) {
  GtkWidget* found = nullptr;
  walk(bar, [&](GtkWidget* w) {
    if (!GTK_IS_BUTTON(w) || found) return;
    const char* text = gtk_button_get_label(GTK_BUTTON(w));
    if ((text ? text : "") == label) found = w;
  });
  return found;
}

// A real click: the pointer moved to the widget's middle on the screen and
// its button pressed, through the X server.
void click(GtkWidget* widget) {
  ASSERT_TRUE(widget);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget); }, 5s));
  spin_for(100ms);  // allocation settles after mapping
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  GtkAllocation size;
  gtk_widget_get_allocation(widget, &size);
  ASSERT_TRUE(gtk_widget_translate_coordinates(widget, top, size.width / 2, size.height / 2, &x, &y));
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  // No --sync: it waits for the pointer to move, forever when it is there
  // already. The server handles the move before the press either way.
  ProgramRun run = run_program({"/usr/bin/xdotool", "mousemove", std::to_string(origin_x + x),
                                std::to_string(origin_y + y), "click", "1"},
                               {}, 20s);
  ASSERT_TRUE(run.exited && run.exit_code == 0) << run.standard_error;
}

// Starts a request in the page without waiting for it; the page keeps the
// outcome in window.outcome.
void ask(std::string_view request) {
  js(main_window(), "window.outcome = undefined; " + std::string(request) + "; return null;");
}

const char kLocation[] =
    "navigator.geolocation.getCurrentPosition(() => { window.outcome = 'position'; },"
    " (e) => { window.outcome = e.code; })";
const char kNotifications[] =
    "Notification.requestPermission().then((p) => { window.outcome = p; })";

// The page's outcome once it has one; null when none came.
Json outcome() {
  Json value;
  spin_until(
      [&] {
        value = js(main_window(), "return window.outcome === undefined ? null : window.outcome;");
        if (value.is_null()) spin_for(50ms);
        return !value.is_null();
      },
      10s);
  return value;
}

void open_page(const std::string& origin) {
  load_page(main_window(), page_with_script(""), origin + "/page");
  ASSERT_TRUE(prompt_bars().empty());
}

void screenshot(const char* name) {
  const char* folder = std::getenv("ORVANE_E2E_SCREENSHOTS");
  if (!folder) return;
  spin_for(300ms);
  run_program({"/usr/bin/import", "-window", "root", std::string(folder) + "/" + name}, {}, 20s);
}

// An allowed location request: "position unavailable" (2) with no location
// service on the machine, as under the test servers; a position with one.
const Json kLocationAllowed = Json::array({2, "position"});

// Whether the page's outcome is `expected`, or one of `expected` when that
// is a list of acceptable outcomes.
bool is(const Json& got, const Json& expected) {
  if (!expected.is_array()) return got == expected;
  for (const auto& e : expected)
    if (got == e) return true;
  return false;
}

struct Case {
  const char* origin;
  const char* request;
  const char* text;    // what the bar says
  const char* button;  // what the user clicks
  Json answered;       // what the page gets then and on asking again (or a list of those)
};

TEST(PermissionPrompt, AsksNamingTheHostAndTheAnswerHoldsForThatOrigin) {
  // A denied location request ends in "permission denied" (1).
  const Case cases[] = {
      {"https://panel.orvane.example", kLocation,
       "panel.orvane.example wants to know your location.", "_Deny", 1},
      {"https://maps.example:8443", kLocation, "maps.example:8443 wants to know your location.",
       "_Allow", kLocationAllowed},
      // The host is plain text, never read as markup.
      {"https://x&lt;b&gt;y.example", kLocation,
       "x&lt;b&gt;y.example wants to know your location.", "", 1},
      {"https://news.example", kNotifications, "news.example wants to show notifications.",
       "_Allow", "granted"},
      {"https://spam.example", kNotifications, "spam.example wants to show notifications.",
       "_Deny", "denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    open_page(c.origin);
    ask(c.request);
    ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s)) << "no prompt";
    GtkWidget* bar = prompt_bars().front();
    EXPECT_EQ(bar_text(bar), c.text);
    if (c.origin == std::string("https://panel.orvane.example")) screenshot("permission-prompt.png");
    // Unanswered, the request waits.
    spin_for(200ms);
    EXPECT_EQ(js(main_window(), "return window.outcome === undefined;"), true);

    click(bar_button(bar, c.button));
    Json got = outcome();
    EXPECT_TRUE(is(got, c.answered)) << got;
    EXPECT_TRUE(spin_until([] { return prompt_bars().empty(); }, 5s));

    // Asked again, the page has the same answer without a prompt, also
    // after a reload.
    load_page(main_window(), page_with_script(""), std::string(c.origin) + "/other");
    ask(c.request);
    got = outcome();
    EXPECT_TRUE(is(got, c.answered)) << got;
    EXPECT_TRUE(prompt_bars().empty());
  }
}

TEST(PermissionPrompt, TheAnswerGrantsNoNativeCommand) {
  open_page("https://route.example");
  ask(kLocation);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  click(bar_button(prompt_bars().front(), "_Allow"));
  Json got = outcome();
  EXPECT_TRUE(is(got, kLocationAllowed)) << got;
  JsOutcome name = invoke(main_window(), "app:name");
  EXPECT_FALSE(name.ok);
  EXPECT_EQ(name.value, "Command app:name not allowed by ACL");
}

TEST(PermissionPrompt, NavigatingAwayWithdrawsThePromptWithoutAnAnswer) {
  open_page("https://leaving.example");
  ask(kLocation);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  // A new top-level page replaces the one that asked.
  load_page(main_window(), page_with_script(""), "https://elsewhere.example/");
  EXPECT_TRUE(prompt_bars().empty());

  // Nothing was remembered: the origin is asked again.
  open_page("https://leaving.example");
  ask(kLocation);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  click(bar_button(prompt_bars().front(), "_Deny"));
  EXPECT_EQ(outcome(), 1);
}

TEST(PermissionPrompt, RequestsWhileAPromptIsUpShareItAndOtherDocumentsAreRefused) {
  open_page("https://twice.example");
  js(main_window(),
     "window.codes = []; for (let i = 0; i < 2; ++i)"
     " navigator.geolocation.getCurrentPosition(() => window.codes.push('position'),"
     " (e) => window.codes.push(e.code)); return null;");
  ASSERT_TRUE(spin_until([] { return !prompt_bars().empty(); }, 10s));
  spin_for(300ms);
  EXPECT_EQ(prompt_bars().size(), 1u);
  click(bar_button(prompt_bars().front(), "_Deny"));
  Json codes;
  spin_until(
      [&] {
        codes = js(main_window(), "return window.codes;");
        return codes.size() == 2;
      },
      10s);
  EXPECT_EQ(codes, Json::array({1, 1}));

  // A page of the shell's own scheme is never asked about.
  load_address(main_window(), "app://localhost/index.html");
  ask(kNotifications);
  EXPECT_EQ(outcome(), "denied");
  EXPECT_TRUE(prompt_bars().empty());
}

// Counts what GObject reports about misuse (a handler disconnected from a
// freed object, say) while in scope.
struct GObjectComplaints {
  GObjectComplaints() {
    id = g_log_set_handler(
        "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
          static_cast<GObjectComplaints*>(self)->messages.push_back(message);
        },
        this);
  }
  ~GObjectComplaints() { g_log_remove_handler("GLib-GObject", id); }
  guint id = 0;
  std::vector<std::string> messages;
};

TEST(PermissionPrompt, AWindowClosedWithAPromptUpTakesItAlong) {
  GObjectComplaints complaints;
  platform::Window& other = extra_window("second");
  load_page(other, page_with_script(""), "https://closing.example/");
  js(other, std::string(kLocation) + "; return null;");
  ASSERT_TRUE(spin_until([&] { return prompt_bars(other).size() == 1; }, 10s));
  other.close();
  ASSERT_TRUE(spin_until([] { return shell().window("second") == nullptr; }, 10s));
  spin_for(300ms);  // the closed window is freed once its handlers return
  EXPECT_EQ(complaints.messages, std::vector<std::string>{});

  // The main window still asks, and the closed window answered nothing for
  // its origin.
  open_page("https://closing.example");
  ask(kLocation);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  click(bar_button(prompt_bars().front(), "_Deny"));
  EXPECT_EQ(outcome(), 1);
}

}  // namespace
}  // namespace orvane::e2e
