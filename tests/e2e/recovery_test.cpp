// The window keeps its page without a person: the error page, retries, the
// web process ending, keys and dialogs, in the real shell (its build
// context, command table and setup hook) with the panel address pointing at
// a stand-in server on 127.0.0.1 that the tests start and stop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>

#include "config/context.h"
#include "config/identity.h"
#include "platform/url/url.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/recovery_support.h"

namespace orvane::e2e {

namespace {

const int g_port = free_port();
const std::string g_panel =
    "http://127.0.0.1:" + std::to_string(g_port) + "/app/qaltis?standalone=1";
const std::string g_scratch = [] {
  char pattern[] = "/tmp/orvane-recovery-XXXXXX";
  return std::string(mkdtemp(pattern));
}();

platform::App* g_app = nullptr;
PanelServer g_server(g_port, g_scratch + "/panel.log");

}  // namespace

platform::App& shell() {
  if (!g_app) {
    platform::AppBuilder builder;
    builder.command_handler(shell::command_handler());
    builder.setup(shell::make_setup_hook({g_panel, config::kWindowTitle}));
    auto context = config::create_build_context();
    auto app = context ? builder.build(std::move(context).value())
                       : Result<std::unique_ptr<platform::App>>(fail(context.error()));
    if (!app) {
      ADD_FAILURE() << app.error();
      std::abort();
    }
    g_app = app.value().release();
    if (auto started = g_app->start(); !started) {
      ADD_FAILURE() << started.error();
      std::abort();
    }
  }
  return *g_app;
}

platform::Window& main_window() {
  platform::Window* window = shell().window(config::kMainWindowLabel);
  if (!window) std::abort();
  return *window;
}

namespace {

// A window of the shell's own settings, on `address`, under another label.
platform::Window& window_on(const std::string& label, const std::string& address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed) << address;
  auto config = shell::main_window_config(std::move(parsed).value(), config::kWindowTitle);
  config.label = label;
  auto created = shell().create_window(std::move(config));
  if (!created) std::abort();
  return *created.value();
}

void close_window(platform::Window& window) {
  std::string label = window.label();
  window.close();
  spin_until([&] { return shell().window(label) == nullptr; });
}

std::string uri_of(platform::Window& window) {
  const char* uri = webkit_web_view_get_uri(window.web_view());
  return uri ? uri : "";
}

// The error page's state as the page itself shows it.
Json error_page(platform::Window& window) {
  return run_js(window, R"(
    if (!document.querySelector('a.again')) return null;
    const shown = s => [...document.querySelectorAll(s)]
        .filter(e => getComputedStyle(e).display !== 'none').map(e => e.textContent.trim());
    return {
      failure: document.body.className,
      dir: document.documentElement.dir,
      lang: document.documentElement.lang,
      fa: shown('.fa p, .fa h1'),
      en: shown('.en p, .en h1'),
      hosts: [...document.querySelectorAll('bdi')].map(e => e.textContent),
      retry: document.querySelector('a.again').href,
      links: document.links.length,
      buttons: document.querySelectorAll('button, input, form').length,
      scripts: document.scripts.length,
    };)")
      .value;
}

bool shows_error(platform::Window& window, const std::string& failure,
                 std::chrono::milliseconds timeout = 15s) {
  return spin_until(
      [&] {
        Json page = error_page(window);
        return page.is_object() && page["failure"].get<std::string>().rfind(failure, 0) == 0;
      },
      timeout);
}

bool shows_panel(platform::Window& window, std::chrono::milliseconds timeout = 15s) {
  return spin_until(
      [&] {
        JsOutcome out = run_js(window, "return typeof window.__panelLoads === 'number';");
        return out.ok && out.value == true;
      },
      timeout);
}

Json panel_loads(platform::Window& window) {
  return js(window, "return window.__panelLoads ?? null;");
}

TEST(Recovery, PanelDownAtStartShowsTheErrorPageAndLoadsOnceTheServerIsUp) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_error(window, "connection-failed"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "connection-failed retried");
  EXPECT_EQ(page["dir"], "rtl");
  EXPECT_EQ(page["lang"], "fa");
  EXPECT_EQ(page["fa"], Json::array({"\u067e\u0646\u0644 \u062f\u0631 \u062f\u0633\u062a\u0631\u0633 "
                                     "\u0646\u06cc\u0633\u062a",
                                     "\u0633\u0631\u0648\u0631 127.0.0.1 \u067e\u0627\u0633\u062e "
                                     "\u0646\u062f\u0627\u062f: \u0627\u062a\u0635\u0627\u0644 "
                                     "\u0631\u062f \u0634\u062f \u06cc\u0627 \u0632\u0645\u0627\u0646 "
                                     "\u0622\u0646 \u0628\u0647 \u0633\u0631 \u0631\u0633\u06cc\u062f.",
                                     "\u0627\u06cc\u0646 \u067e\u0646\u062c\u0631\u0647 "
                                     "\u062e\u0648\u062f\u0634 \u062f\u0648\u0628\u0627\u0631\u0647 "
                                     "\u062a\u0644\u0627\u0634 \u0645\u06cc\u200c\u06a9\u0646\u062f."}));
  EXPECT_EQ(page["en"], Json::array({"The panel can\u2019t be reached",
                                     "The server 127.0.0.1 did not answer: the connection was "
                                     "refused or timed out.",
                                     "The window keeps trying by itself."}));
  EXPECT_EQ(page["retry"], g_panel);
  EXPECT_EQ(page["scripts"], 0);
  EXPECT_EQ(page["links"], 1);
  // Shown under the failed address, so the history has one entry for it.
  EXPECT_EQ(uri_of(window), g_panel);

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(g_server.start());
  ASSERT_TRUE(shows_panel(window, 10s)) << "the panel did not load within 10 s of the server";
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(uri_of(window), g_panel);
  EXPECT_GE(g_server.count("/app/qaltis"), 1);
}

TEST(Recovery, ReloadKeysReachTheWindowBeforeThePage) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  const std::string id = xid(window.gtk_window());
  struct Case {
    const char* keys;
    const char* cache_control;  // what the engine asks the server for
  } cases[] = {{"F5", ""},
               {"ctrl+r", ""},
               {"shift+F5", "no-cache"},
               {"ctrl+shift+r", "no-cache"}};
  for (const auto& c : cases) {
    int before = panel_loads(window).get<int>();
    int requests = g_server.count("/app/qaltis");
    ASSERT_TRUE(xdotool({"key", "--window", id, c.keys}));
    EXPECT_TRUE(spin_until([&] {
      JsOutcome out = run_js(window, "return window.__panelLoads ?? 0;");
      return out.ok && out.value == before + 1;
    })) << c.keys;
    EXPECT_TRUE(spin_until([&] { return g_server.count("/app/qaltis") == requests + 1; }))
        << c.keys;
    auto log = g_server.log();
    std::string last;
    for (const auto& line : log)
      if (line.rfind("/app/qaltis", 0) == 0) last = line;
    EXPECT_EQ(last.substr(last.find("cache-control=") + 14), c.cache_control) << c.keys << " " << js(window, "return window.__keysSeen;").dump();
  }
}

TEST(Recovery, ZoomKeysAndControlWheelStayBetween30And300Percent) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  WebKitWebView* view = window.web_view();
  const std::string id = xid(window.gtk_window());
  webkit_web_view_set_zoom_level(view, 1.0);
  struct Case {
    std::vector<std::string> keys;
    double zoom;
  } cases[] = {
      {{"ctrl+plus"}, 1.1},
      {{"ctrl+equal"}, 1.25},
      {{"ctrl+KP_Add"}, 1.5},
      {{"ctrl+minus"}, 1.25},
      {{"ctrl+KP_Subtract"}, 1.1},
      {{"ctrl+0"}, 1.0},
      {std::vector<std::string>(14, "ctrl+plus"), 3.0},
      {{"ctrl+0"}, 1.0},
      {std::vector<std::string>(14, "ctrl+minus"), 0.3},
      {{"ctrl+0"}, 1.0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"key", "--window", id};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    ASSERT_TRUE(xdotool(args));
    EXPECT_TRUE(spin_until([&] {
      return std::abs(webkit_web_view_get_zoom_level(view) - c.zoom) < 1e-6;
    }, 5s)) << c.keys.front() << " x" << c.keys.size() << ": "
            << webkit_web_view_get_zoom_level(view);
  }
  EXPECT_EQ(js(window, "return window.__keysSeen;"), Json::array()) << "the page saw the window's keys";

  // The wheel with Ctrl held, over the page.
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(left + 200), std::to_string(top + 200)}));
  ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"}));
  EXPECT_TRUE(spin_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - 1.25) < 1e-6; }, 5s))
      << webkit_web_view_get_zoom_level(view);
  ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"}));
  EXPECT_TRUE(spin_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - 1.1) < 1e-6; }, 5s))
      << webkit_web_view_get_zoom_level(view);
  // Without Ctrl the wheel scrolls the page and leaves the zoom alone.
  ASSERT_TRUE(xdotool({"click", "5", "click", "5"}));
  EXPECT_TRUE(spin_until([&] {
    JsOutcome out = run_js(window, "return window.scrollY > 0;");
    return out.ok && out.value == true;
  }, 5s));
  EXPECT_NEAR(webkit_web_view_get_zoom_level(view), 1.1, 1e-6);
  webkit_web_view_set_zoom_level(view, 1.0);
}

TEST(Recovery, AltArrowsGoBackAndForward) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  const std::string page2 = "http://127.0.0.1:" + std::to_string(g_port) + "/page2";
  load_address(window, page2);
  const std::string id = xid(window.gtk_window());
  struct Step {
    const char* keys;
    std::string address;
  } steps[] = {{"alt+Left", g_panel}, {"alt+Right", page2}, {"alt+Left", g_panel},
               // Nothing further back: the key does nothing.
               {"alt+Left", g_panel}};
  for (const auto& step : steps) {
    ASSERT_TRUE(xdotool({"key", "--window", id, step.keys}));
    EXPECT_TRUE(spin_until([&] { return uri_of(window) == step.address; })) << uri_of(window);
    EXPECT_TRUE(spin_until([&] {
      JsOutcome out = run_js(window, "return location.href;");
      return out.ok && out.value == step.address;
    })) << step.keys;
  }
}

}  // namespace
}  // namespace orvane::e2e
