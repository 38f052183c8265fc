// Pages asking for location and notifications in the real shell: the bar
// that asks the user, answered with real clicks, and what the page gets.
// This binary has an X server of its own, so that no other test's window
// can be where the pointer clicks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"
#include "tests/e2e/widget_tree.h"

namespace orvane::e2e {
namespace {

constexpr char kBarName[] = "permission-prompt";

// Every bar asking the user, top to bottom.
std::vector<GtkWidget*> prompt_bars(platform::Window& window = main_window()) {
  return shown_named(GTK_WIDGET(window.gtk_window()), kBarName);
}

// Whether the bar's Allow and Deny buttons take clicks yet.
bool answerable(GtkWidget* bar) {
  return gtk_widget_is_sensitive(bar_button(bar, "_Allow")) &&
         gtk_widget_is_sensitive(bar_button(bar, "_Deny"));
}

// Clicks the bar's button labelled `label` as a user would: once the bar
// takes answers, with the pointer through the X server.
void click(GtkWidget* bar, const std::string& label) {
  GtkWidget* button = bar_button(bar, label);
  ASSERT_TRUE(button) << label;
  ASSERT_TRUE(spin_until([&] { return answerable(bar); }, 5s)) << "the buttons stay dead";
  click_widget(button);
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
  std::string origin;
  const char* request;
  std::string text;    // what the bar says
  const char* button;  // what the user clicks
  Json answered;       // what the page gets then and on asking again (or a list of those)
};

TEST(PermissionPrompt, AsksNamingTheHostAndTheAnswerHoldsForThatOrigin) {
  // A denied location request ends in "permission denied" (1).
  const Case cases[] = {
      {"https://" + kPanelHost, kLocation,
       "\u2068" + kPanelHost + "\u2069 wants to know your location.", "_Deny", 1},
      {"https://maps.example:8443", kLocation,
       "\u2068maps.example:8443\u2069 wants to know your location.", "_Allow", kLocationAllowed},
      // The host is plain text, never read as markup.
      {"https://x&lt;b&gt;y.example", kLocation,
       "\u2068x&lt;b&gt;y.example\u2069 wants to know your location.", "", 1},
      {"https://news.example", kNotifications,
       "\u2068news.example\u2069 wants to show notifications.", "_Allow", "granted"},
      {"https://spam.example", kNotifications,
       "\u2068spam.example\u2069 wants to show notifications.", "_Deny", "denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    open_page(c.origin);
    ask(c.request);
    ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s)) << "no prompt";
    GtkWidget* bar = prompt_bars().front();
    EXPECT_EQ(bar_text(bar), c.text);
    if (c.origin == "https://" + kPanelHost) screenshot("permission-prompt.png");
    // Unanswered, the request waits.
    spin_for(200ms);
    EXPECT_EQ(js(main_window(), "return window.outcome === undefined;"), true);

    click(bar, c.button);
    Json got = outcome();
    EXPECT_TRUE(is(got, c.answered)) << got;
    EXPECT_TRUE(spin_until([] { return prompt_bars().empty(); }, 5s));

    // Asked again, the page has the same answer without a prompt, also
    // after a reload.
    load_page(main_window(), page_with_script(""), c.origin + "/other");
    ask(c.request);
    got = outcome();
    EXPECT_TRUE(is(got, c.answered)) << got;
    EXPECT_TRUE(prompt_bars().empty());
  }
}

TEST(PermissionPrompt, TheBarLiesOverThePageAndMovesNothingUnderThePointer) {
  open_page("https://still.example");
  GtkWidget* view = GTK_WIDGET(main_window().web_view());
  GtkAllocation before{};
  gtk_widget_get_allocation(view, &before);
  const Json inner_before = js(main_window(), "return [innerWidth, innerHeight];");
  ask(kLocation);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  GtkWidget* bar = prompt_bars().front();
  spin_for(200ms);
  GtkAllocation after{};
  gtk_widget_get_allocation(view, &after);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(js(main_window(), "return [innerWidth, innerHeight];"), inner_before);
  // Over the page's top edge, across its width.
  int bar_x = -1, bar_y = -1;
  ASSERT_TRUE(gtk_widget_translate_coordinates(bar, view, 0, 0, &bar_x, &bar_y));
  EXPECT_EQ(bar_x, 0);
  EXPECT_EQ(bar_y, 0);
  EXPECT_EQ(gtk_widget_get_allocated_width(bar), after.width);
  EXPECT_GT(gtk_widget_get_allocated_height(bar), 0);
  click(bar, "_Deny");
  EXPECT_EQ(outcome(), 1);
  EXPECT_TRUE(spin_until([] { return prompt_bars().empty(); }, 5s));
}

TEST(PermissionPrompt, AClickAsTheBarAppearsAnswersNothing) {
  // A page may ask on the first click of a double-click, so that the
  // second lands where Allow has just appeared. The click must reach the
  // bar before its buttons wake; a run too slow for that tells nothing and
  // is tried again on a fresh origin.
  bool told = false;
  for (int attempt = 0; attempt < 5 && !told; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::string origin = "https://hasty" + std::to_string(attempt) + ".example";
    open_page(origin);
    ask(kLocation);
    ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
    GtkWidget* bar = prompt_bars().front();
    EXPECT_FALSE(gtk_widget_is_sensitive(bar_button(bar, "_Allow")));
    EXPECT_FALSE(gtk_widget_is_sensitive(bar_button(bar, "_Deny")));
    // Nor does an Allow by any other route (a key on the focused button):
    // the bar answers to nothing the loop had no time to show the user.
    gtk_info_bar_response(GTK_INFO_BAR(bar), GTK_RESPONSE_ACCEPT);
    ASSERT_EQ(prompt_bars().size(), 1u) << "an early Allow answered the prompt";
    click_widget(bar_button(bar, "_Allow"));
    // The press and release reach this process before the buttons wake:
    // if they are still dead once the events are handled, the click met
    // the bar while it ignored it.
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (prompt_bars().size() == 1 && !answerable(bar)) told = true;
    if (told) {
      spin_for(100ms);
      EXPECT_EQ(prompt_bars().size(), 1u) << "the early click answered the prompt";
      EXPECT_EQ(js(main_window(), "return window.outcome === undefined;"), true);
      // Once awake, the bar takes the user's real answer.
      click(bar, "_Deny");
      EXPECT_EQ(outcome(), 1);
    } else if (!prompt_bars().empty()) {
      click(prompt_bars().front(), "_Deny");
      outcome();
    }
  }
  EXPECT_TRUE(told) << "the click never came before the buttons woke";
}

TEST(PermissionPrompt, AllowingAFeatureLeavesTheCommandsOfAnAdmittedOriginAsTheyWere) {
  // The panel's origin runs the shell's commands but not every platform
  // operation; what it may run is the same before and after the user lets
  // it show notifications.
  const Json create = Json{{"label", "granted-by-a-prompt"}};
  open_page("https://" + kPanelHost);
  JsOutcome name_before = invoke(main_window(), "app:name");
  JsOutcome create_before = invoke(main_window(), "window:create", create);
  ASSERT_TRUE(name_before.ok) << name_before.value;
  ASSERT_FALSE(create_before.ok);
  ASSERT_EQ(create_before.value, "Command window:create not allowed by ACL");

  ask(kNotifications);
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s));
  click(prompt_bars().front(), "_Allow");
  EXPECT_EQ(outcome(), "granted");

  JsOutcome name_after = invoke(main_window(), "app:name");
  EXPECT_TRUE(name_after.ok);
  EXPECT_EQ(name_after.value, name_before.value);
  JsOutcome create_after = invoke(main_window(), "window:create", create);
  EXPECT_FALSE(create_after.ok);
  EXPECT_EQ(create_after.value, create_before.value);
  EXPECT_EQ(shell().window("granted-by-a-prompt"), nullptr);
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
  click(prompt_bars().front(), "_Deny");
  EXPECT_EQ(outcome(), 1);
}

TEST(PermissionPrompt, ANotificationRequestFromAClickGetsTheBarAndOneFromNoUserActionDoesNot) {
  // The engine itself answers "denied" to a request made with no user
  // action behind it (here a timer), before the shell is asked; one made
  // from the user's click reaches the bar.
  load_page(
      main_window(),
      page_with_script("window.outcome = undefined; window.clicked = undefined;"
                       "setTimeout(() => Notification.requestPermission().then((p) => {"
                       " window.outcome = p; }), 100);"
                       "document.addEventListener('click', () => Notification.requestPermission()"
                       ".then((p) => { window.clicked = p; }));"),
      "https://asking.example/page");
  EXPECT_EQ(outcome(), "denied");
  EXPECT_TRUE(prompt_bars().empty());
  click_element(main_window(), "body");
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s)) << "no bar after a click";
  click(prompt_bars().front(), "_Allow");
  EXPECT_TRUE(spin_until(
      [] { return js(main_window(), "return window.clicked ?? null;") == "granted"; }, 10s));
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
  click(prompt_bars().front(), "_Deny");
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
  click(prompt_bars().front(), "_Deny");
  EXPECT_EQ(outcome(), 1);
}

}  // namespace
}  // namespace orvane::e2e
