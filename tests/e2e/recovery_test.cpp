// The window keeps its page without a person: the error page, retries, the
// web process ending, and its keys, sent to the window as X key events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

#include "platform/recovery/retry_schedule.h"
#include "platform/url/url.h"
#include "tests/e2e/recovery_shell.h"

namespace orvane::e2e {
namespace {

Json panel_loads(platform::Window& window) {
  return js(window, "return window.__panelLoads ?? null;");
}

TEST(Recovery, PanelDownAtStartShowsTheErrorPageAndLoadsOnceTheServerIsUp) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_error(window, "connection-failed"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "connection-failed retried panel");
  EXPECT_EQ(page["dir"], "rtl");
  EXPECT_EQ(page["lang"], "fa");
  EXPECT_EQ(page["fa"],
            Json::array({"\u067e\u0646\u0644 \u062f\u0631 \u062f\u0633\u062a\u0631\u0633 "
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
  EXPECT_EQ(page["retry"], panel_address());
  EXPECT_EQ(page["scripts"], 0);
  EXPECT_EQ(page["links"], 1);
  // Shown under the failed address, so the history has one entry for it.
  EXPECT_EQ(uri_of(window), panel_address());

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(panel_server().start());
  ASSERT_TRUE(shows_panel(window, 10s)) << "the panel did not load within 10 s of the server";
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(uri_of(window), panel_address());
  EXPECT_GE(panel_server().count("/app/qaltis"), 1);
}

TEST(Recovery, ReloadKeysReachTheWindowBeforeThePage) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  const std::string id = xid(window.gtk_window());
  struct Case {
    const char* keys;
    const char* cache_control;  // what the engine asks the server for
  } cases[] = {{"F5", ""}, {"ctrl+r", ""}, {"shift+F5", "no-cache"}, {"ctrl+shift+r", "no-cache"}};
  for (const auto& c : cases) {
    int before = panel_loads(window).get<int>();
    int requests = panel_server().count("/app/qaltis");
    ASSERT_TRUE(xdotool({"key", "--window", id, c.keys}));
    EXPECT_TRUE(spin_until([&] {
      JsOutcome out = run_js(window, "return window.__panelLoads ?? 0;");
      return out.ok && out.value == before + 1;
    })) << c.keys;
    EXPECT_TRUE(spin_until([&] { return panel_server().count("/app/qaltis") == requests + 1; }))
        << c.keys;
    auto log = panel_server().log();
    std::string last;
    for (const auto& line : log)
      if (line.rfind("/app/qaltis", 0) == 0) last = line;
    EXPECT_EQ(last.substr(last.find("cache-control=") + 14), c.cache_control)
        << c.keys << " " << js(window, "return window.__keysSeen;").dump();
  }
}

TEST(Recovery, ZoomKeysStayBetween30And300Percent) {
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
    EXPECT_TRUE(spin_until(
        [&] { return std::abs(webkit_web_view_get_zoom_level(view) - c.zoom) < 1e-6; }, 5s))
        << c.keys.front() << " x" << c.keys.size() << ": " << webkit_web_view_get_zoom_level(view);
  }
  EXPECT_EQ(js(window, "return window.__keysSeen;"), Json::array())
      << "the page saw the window's keys";

  webkit_web_view_set_zoom_level(view, 1.0);
}

TEST(Recovery, AltArrowsGoBackAndForward) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  const std::string page2 = "http://127.0.0.1:" + std::to_string(panel_port()) + "/page2";
  load_address(window, page2);
  const std::string id = xid(window.gtk_window());
  struct Step {
    const char* keys;
    std::string address;
  } steps[] = {{"alt+Left", panel_address()},
               {"alt+Right", page2},
               {"alt+Left", panel_address()},
               // Nothing further back: the key does nothing.
               {"alt+Left", panel_address()}};
  for (const auto& step : steps) {
    ASSERT_TRUE(xdotool({"key", "--window", id, step.keys}));
    EXPECT_TRUE(spin_until([&] { return uri_of(window) == step.address; })) << uri_of(window);
    EXPECT_TRUE(spin_until([&] {
      JsOutcome out = run_js(window, "return location.href;");
      return out.ok && out.value == step.address;
    })) << step.keys;
  }
}

// The page's one link, reached with Tab and followed with Return, sent to
// the window as X key events.
void press_try_again(platform::Window& window) {
  const std::string id = xid(window.gtk_window());
  ASSERT_TRUE(xdotool({"key", "--window", id, "Tab"}));
  EXPECT_TRUE(spin_until(
      [&] {
        JsOutcome out = run_js(window, "return document.activeElement?.className ?? null;");
        return out.ok && out.value == "again";
      },
      5s));
  ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
}

// Kills the web processes of the engine (only "main" is open then) and
// waits until the window has been told.
void kill_web_process(platform::Window& window) {
  bool ended = false;
  gulong id =
      g_signal_connect(window.web_view(), "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer ended) { *static_cast<bool*>(ended) = true; }),
                       &ended);
  std::vector<int> pids = engine_processes("WebKitWebProces");
  ASSERT_FALSE(pids.empty()) << "no web process found";
  for (int pid : pids) kill(pid, SIGKILL);
  EXPECT_TRUE(spin_until([&] { return ended; })) << "the window was not told";
  g_signal_handler_disconnect(window.web_view(), id);
}

TEST(Recovery, WebProcessKilledReloadsThreeTimesInAMinuteShowsTheErrorPage) {
  platform::Window& window = main_window();
  ASSERT_TRUE(shows_panel(window));
  load_address(window, panel_address());
  ASSERT_TRUE(shows_panel(window));

  // Once: the panel is loaded again, and native code answers it (the stand-in
  // panel's origin is not an admitted one, so the answer is the refusal).
  js(window, "window.__before = true;");
  kill_web_process(window);
  EXPECT_TRUE(shows_panel(window));
  EXPECT_EQ(js(window, "return window.__before ?? false;"), false) << "not a new document";
  EXPECT_EQ(uri_of(window), panel_address());
  JsOutcome refused = invoke(window, "app:version");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command app:version not allowed by ACL");

  // Twice, on the shell's own start page: reloaded there, and its commands
  // work as before.
  load_address(window, "app://localhost/index.html");
  kill_web_process(window);
  EXPECT_TRUE(spin_until([&] {
    JsOutcome out = invoke(window, "app:version");
    return out.ok && out.value == "1.0.0";
  })) << "no answer from native code after the reload";
  EXPECT_EQ(uri_of(window), "app://localhost/index.html");

  // A third time within the minute: no reload, the error page, not retried.
  load_address(window, panel_address());
  kill_web_process(window);
  ASSERT_TRUE(shows_error(window, "engine-stopped"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "engine-stopped not-retried panel");
  EXPECT_EQ(page["en"], Json::array({"The panel can\u2019t be reached",
                                     "The panel stopped unexpectedly several times in a row."}));
  spin_for(1500ms);
  EXPECT_TRUE(error_page(window).is_object()) << "reloaded by itself";

  // "Try again", reached with the keyboard, loads the panel.
  press_try_again(window);
  EXPECT_TRUE(shows_panel(window));
  EXPECT_EQ(uri_of(window), panel_address());
}

TEST(Recovery, NetworkProcessKilledTheNextLoadWorks) {
  ASSERT_TRUE(panel_server().start());
  platform::Window& window = main_window();
  load_address(window, panel_address());
  ASSERT_TRUE(shows_panel(window));
  std::vector<int> pids = engine_processes("WebKitNetworkPr");
  ASSERT_FALSE(pids.empty()) << "no network process found";
  js(window, "window.__before = true;");
  for (int pid : pids) kill(pid, SIGKILL);
  // The page on screen stays. A request made in the moment the process dies
  // may fail; the engine starts a new network process for the ones after.
  EXPECT_TRUE(spin_until(
      [&] {
        JsOutcome out =
            run_js(window, "return (await fetch('/page2', {cache: 'no-store'})).status;");
        return out.ok && out.value == 200;
      },
      10s));
  EXPECT_EQ(js(window, "return window.__before ?? false;"), true);
  std::vector<int> now = engine_processes("WebKitNetworkPr");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now, pids);
  const std::string page2 = "http://127.0.0.1:" + std::to_string(panel_port()) + "/page2";
  load_address(window, page2);
  EXPECT_EQ(js(window, "return document.getElementById('page2')?.textContent ?? null;"), "page 2");
  // The page's own requests go through the new network process too.
  EXPECT_EQ(js(window, "return (await fetch('/app/qaltis')).status;"), 200);
}

// A self-signed certificate for 127.0.0.1, made once for this run, in
// scratch_dir() as cert.pem and key.pem; false when openssl failed.
bool self_signed_certificate(std::string& cert, std::string& key) {
  cert = scratch_dir() + "/cert.pem";
  key = scratch_dir() + "/key.pem";
  static const bool made = [&] {
    ProgramRun run = run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                  "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                 {}, 60s);
    EXPECT_TRUE(run.exited && run.exit_code == 0) << run.standard_error;
    return run.exited && run.exit_code == 0;
  }();
  return made;
}

TEST(Recovery, UntrustedCertificateShowsItsMessageIsNotRetriedAndNotBypassed) {
  std::string cert, key;
  ASSERT_TRUE(self_signed_certificate(cert, key));
  const int port = free_port();
  PanelServer tls(port, scratch_dir() + "/tls.log", cert, key);
  ASSERT_TRUE(tls.start());
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/app/qaltis";

  platform::Window& window = window_on("tls", address);
  ASSERT_TRUE(shows_error(window, "certificate"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "certificate not-retried panel");
  EXPECT_EQ(page["en"],
            Json::array({"The panel can\u2019t be reached",
                         "The security certificate of 127.0.0.1 is not trusted, so the connection "
                         "was stopped. This window does not ignore that; contact your "
                         "administrator."}));
  // One way on: the same address again, through the same checks.
  EXPECT_EQ(page["retry"], address);
  EXPECT_EQ(page["links"], 1);
  EXPECT_EQ(page["buttons"], 0);
  EXPECT_EQ(page["scripts"], 0);

  // No retry loop: the server sees no new connection while the page shows,
  // past the time the first retry of a network failure would have come.
  int connections = tls.count("connect");
  spin_for(platform::kFirstRetryDelay + 1s);
  EXPECT_EQ(tls.count("connect"), connections);
  EXPECT_EQ(tls.count("/app/qaltis"), 0) << "a request went through the untrusted connection";

  // "Try again" asks again and is refused again.
  press_try_again(window);
  EXPECT_TRUE(spin_until([&] { return tls.count("connect") > connections; }));
  EXPECT_TRUE(shows_error(window, "certificate"));
  EXPECT_EQ(tls.count("/app/qaltis"), 0);
  EXPECT_EQ(webkit_website_data_manager_get_tls_errors_policy(
                webkit_web_view_get_website_data_manager(window.web_view())),
            WEBKIT_TLS_ERRORS_POLICY_FAIL);
  close_window(window);
}

TEST(Recovery, UnresolvableHostWithMarkupInTheAddressShowsItAsText) {
  // The name is under .invalid, which never resolves. The address carries
  // quotes and an ampersand in its host and markup in its path and query.
  const std::string address =
      "http://x\"onmouseover='window.__pwned=1'&y.invalid/"
      "<script>window.__pwned=2</script>?q=\"><img src=x onerror=window.__pwned=3>";
  auto parsed = url::parse(address);
  ASSERT_TRUE(parsed);
  platform::Window& window = window_on("markup", address);
  ASSERT_TRUE(shows_error(window, "host-not-found"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "host-not-found retried panel");
  const std::string host = "x\"onmouseover='window.__pwned=1'&y.invalid";
  EXPECT_EQ(page["hosts"], Json::array({host, host})) << page.dump();
  EXPECT_EQ(page["en"], Json::array({"The panel can\u2019t be reached",
                                     "The address " + host +
                                         " could not be found. The network may not be ready yet.",
                                     "The window keeps trying by itself."}));
  EXPECT_EQ(page["retry"], parsed->href());
  EXPECT_EQ(js(window, R"(return {
      pwned: window.__pwned ?? null,
      elements: [...document.body.querySelectorAll('*')].map(e => e.localName)
          .filter(n => !['main', 'div', 'section', 'h1', 'p', 'bdi', 'nav', 'a'].includes(n)),
      handlers: [...document.querySelectorAll('*')].flatMap(e => [...e.attributes])
          .filter(a => a.name.startsWith('on')).length,
    };)"),
            (Json{{"pwned", nullptr}, {"elements", Json::array()}, {"handlers", 0}}));
  close_window(window);
}

// A page the panel sent the person on to (a sign-in page on another host)
// that fails is shown as failed where it is: the window neither drags the
// person back to the panel nor keeps trying an address that is not its own.
TEST(Recovery, AFailedAddressElsewhereIsNotRetriedAndTryAgainGoesThere) {
  ASSERT_TRUE(panel_server().start());
  platform::Window& window = window_on("elsewhere", panel_address());
  ASSERT_TRUE(shows_panel(window, 10s));
  const std::string away = "http://sso.nowhere.invalid/login?next=1";
  window.load(*url::parse(away));
  ASSERT_TRUE(shows_error(window, "host-not-found"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "host-not-found not-retried site");
  EXPECT_EQ(page["retry"], away);
  // Named as a site, not as the panel.
  EXPECT_EQ(page["en"][0], "This site can\u2019t be reached");
  EXPECT_EQ(page["fa"][0],
            "\u0627\u06cc\u0646 \u0633\u0627\u06cc\u062a \u062f\u0631 "
            "\u062f\u0633\u062a\u0631\u0633 \u0646\u06cc\u0633\u062a");
  // Past the first retry delay: still on the failed address.
  spin_for(platform::kFirstRetryDelay + 1s);
  EXPECT_EQ(uri_of(window), away);
  EXPECT_EQ(error_page(window)["failure"], "host-not-found not-retried site");
  close_window(window);
}

TEST(Recovery, AnErrorStatusWithAPageOfTheServersOwnShowsThatPageUntilThePanelAnswers) {
  ASSERT_TRUE(panel_server().start());
  // The stand-in answers 503 with a page once, then the panel.
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + "/flaky/1";
  platform::Window& window = window_on("flaky", address);
  ASSERT_TRUE(spin_until([&] {
    JsOutcome out = run_js(window, "return window.__served ?? null;");
    return out.ok && out.value == 1;
  })) << "the server's own page is not shown";
  // Still there once its load is over, until the retry two seconds on.
  EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window.web_view()); }));
  spin_for(500ms);
  EXPECT_TRUE(error_page(window).is_null());
  EXPECT_EQ(js(window, "return document.body.textContent;"), "upstream down");
  // Retried on the schedule all the same.
  EXPECT_TRUE(shows_panel(window, 10s));
  EXPECT_EQ(panel_server().count("/flaky/1"), 2);
  close_window(window);
}

TEST(Recovery, AnErrorStatusWhosePageNeverEndsIsRetriedAllTheSame) {
  ASSERT_TRUE(panel_server().start());
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + "/stalled/1";
  platform::Window& window = window_on("stalled", address);
  EXPECT_TRUE(shows_panel(window, 15s)) << "the window waits on the half page";
  EXPECT_EQ(panel_server().count("/stalled/1"), 2);
  close_window(window);
}

TEST(Recovery, ALongPageOfTheServersOwnIsShownToo) {
  ASSERT_TRUE(panel_server().start());
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + "/big/1";
  platform::Window& window = window_on("big", address);
  ASSERT_TRUE(spin_until([&] {
    JsOutcome out = run_js(window, "return document.getElementById('big')?.textContent ?? null;");
    return out.ok && out.value == "long notice";
  }));
  // Still there once the load is over (the server asks for five seconds).
  EXPECT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(window.web_view()); }));
  spin_for(1500ms);
  EXPECT_TRUE(error_page(window).is_null());
  EXPECT_EQ(js(window, "return document.getElementById('big')?.textContent ?? null;"),
            "long notice");
  EXPECT_TRUE(shows_panel(window, 15s));
  close_window(window);
}

TEST(Recovery, AnErrorStatusWithNothingToShowShowsTheErrorPageUntilThePanelAnswers) {
  ASSERT_TRUE(panel_server().start());
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + "/bare/1";
  platform::Window& window = window_on("bare", address);
  ASSERT_TRUE(shows_error(window, "http-status"));
  Json page = error_page(window);
  EXPECT_EQ(page["failure"], "http-status retried panel");
  EXPECT_EQ(page["en"][1], "The server 127.0.0.1 answered with an error (status 503).");
  // The Persian paragraph gives the status in Persian digits (۵۰۳).
  EXPECT_EQ(page["fa"][1],
            "\u0633\u0631\u0648\u0631 127.0.0.1 \u0628\u0627 \u062e\u0637\u0627 "
            "\u067e\u0627\u0633\u062e \u062f\u0627\u062f (\u06a9\u062f \u06f5\u06f0\u06f3).");
  screenshot("error-page-status");
  EXPECT_TRUE(shows_panel(window, 10s));
  EXPECT_EQ(panel_server().count("/bare/1"), 2);
  close_window(window);
}

// A panel whose server answers once with its maintenance page
// (tests/e2e/recovery_server.py), asking to be tried again in `seconds`:
// while `meanwhile` runs, and until 3.5 s have passed, the server is not
// asked again; once the wait is over the panel loads.
void expect_maintenance_wait(int seconds, const char* label,
                             const std::function<void()>& meanwhile) {
  ASSERT_TRUE(panel_server().start());
  const std::string path = "/maintenance/" + std::to_string(seconds);
  const std::string address = "http://127.0.0.1:" + std::to_string(panel_port()) + path;
  platform::Window& window = window_on(label, address);
  ASSERT_TRUE(spin_until([&] {
    JsOutcome out =
        run_js(window, "return document.getElementById('notice')?.textContent ?? null;");
    return out.ok && out.value == "back soon";
  }));
  const auto shown = std::chrono::steady_clock::now();
  meanwhile();
  const auto waited = std::chrono::steady_clock::now() - shown;
  if (waited < 3500ms)
    spin_for(std::chrono::duration_cast<std::chrono::milliseconds>(3500ms - waited));
  EXPECT_EQ(panel_server().count(path), 1) << "asked again before its time";
  EXPECT_TRUE(shows_panel(window, 15s));
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::seconds(seconds - 1));
  EXPECT_EQ(panel_server().count(path), 2);
  close_window(window);
}

TEST(Recovery, AMaintenancePageIsAskedAgainWhenItsRetryAfterSays) {
  // Five seconds, where the window's own schedule would ask after two.
  expect_maintenance_wait(5, "maintenance", [] {});
}

// What the system's network monitor tells every listener in this process.
void report_network(bool available) {
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", gboolean(available));
}

// Counts the loads of a view that failed, for as long as it lives. An
// emission hook, because the window's own handler stops the signal there.
class FailedLoads {
 public:
  explicit FailedLoads(WebKitWebView* view) : m_view(view) {
    m_signal = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
    m_hook = g_signal_add_emission_hook(m_signal, 0, on_emission, this, nullptr);
  }
  ~FailedLoads() { g_signal_remove_emission_hook(m_signal, m_hook); }
  FailedLoads(const FailedLoads&) = delete;
  FailedLoads& operator=(const FailedLoads&) = delete;
  int count() const { return m_count; }

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* self = static_cast<FailedLoads*>(data);
    if (g_value_get_object(&values[0]) == self->m_view) ++self->m_count;
    return TRUE;  // stay for the next emission
  }

  WebKitWebView* m_view;
  guint m_signal = 0;
  gulong m_hook = 0;
  int m_count = 0;
};

TEST(Recovery, NetworkBackRetriesAtOnceInsteadOfWaitingForTheNextDelay) {
  const int port = free_port();
  PanelServer server(port, scratch_dir() + "/netback.log");
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/app/qaltis";
  platform::Window& window = window_on("netback", address);
  FailedLoads failed(window.web_view());
  ASSERT_TRUE(shows_error(window, "connection-failed"));
  // The first failure may come before the count starts.
  const int first = failed.count();
  ASSERT_LE(first, 1);

  // Each report that the network is back tries at once, well before the
  // timer (the first retry delay, doubled after each failure); after these
  // four the window waits sixteen times the first delay.
  const auto before_the_timer = platform::kFirstRetryDelay * 3 / 4;
  for (int reports = 1; reports <= 4; ++reports) {
    report_network(true);
    EXPECT_TRUE(spin_until([&] { return failed.count() == first + reports; }, before_the_timer))
        << "no retry on network back, report " << reports << ": " << failed.count()
        << " failed loads";
    ASSERT_TRUE(shows_error(window, "connection-failed", 5s));
  }
  ASSERT_EQ(failed.count(), first + 4);

  // The server is up, and nothing tries it by itself for now.
  ASSERT_TRUE(server.start());
  spin_for(before_the_timer);
  EXPECT_EQ(server.count("/app/qaltis"), 0);
  EXPECT_TRUE(error_page(window).is_object());

  // A report that the network is gone is no reason to try.
  report_network(false);
  spin_for(1s);
  EXPECT_EQ(server.count("/app/qaltis"), 0) << "retried on a report that the network is gone";
  EXPECT_EQ(failed.count(), first + 4);
  EXPECT_TRUE(error_page(window).is_object());

  // Back: the panel at once, long before the timer would have fired.
  auto reported = std::chrono::steady_clock::now();
  report_network(true);
  ASSERT_TRUE(shows_panel(window, 10s)) << "the panel did not load on network back";
  EXPECT_LT(std::chrono::steady_clock::now() - reported, 10s);
  EXPECT_EQ(server.count("/app/qaltis"), 1);
  EXPECT_EQ(uri_of(window), address);
  EXPECT_EQ(failed.count(), first + 4);

  // Loaded, the window has nothing to retry: a later report loads nothing.
  report_network(true);
  spin_for(1s);
  EXPECT_EQ(server.count("/app/qaltis"), 1) << "the loaded panel was reloaded on network back";
  close_window(window);
}

TEST(Recovery, NetworkReportsDoNotCutTheWaitAServerAskedForShort) {
  // A monitor reports every change of routes (a VPN, a new interface) as
  // the network being there; the server answered, so none of them is a
  // reason to ask it again before its time.
  expect_maintenance_wait(6, "maintenance-network", [] {
    for (int reports = 0; reports < 4; ++reports) {
      report_network(true);
      spin_for(500ms);
    }
  });
}

TEST(Recovery, CertificateErrorIsNotRetriedWhenTheNetworkComesBack) {
  std::string cert, key;
  ASSERT_TRUE(self_signed_certificate(cert, key));
  const int port = free_port();
  PanelServer tls(port, scratch_dir() + "/tls-netback.log", cert, key);
  ASSERT_TRUE(tls.start());
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/app/qaltis";
  platform::Window& window = window_on("tls-netback", address);
  ASSERT_TRUE(shows_error(window, "certificate"));

  int connections = tls.count("connect");
  report_network(true);
  spin_for(1500ms);
  EXPECT_EQ(tls.count("connect"), connections) << "the certificate error was retried";
  EXPECT_TRUE(shows_error(window, "certificate", 1s));
  EXPECT_EQ(tls.count("/app/qaltis"), 0);
  close_window(window);
}

// The visible dialog the window has open, if any.

}  // namespace
}  // namespace orvane::e2e
