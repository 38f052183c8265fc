// A page's notifications in the real shell, against a notification service
// of the test's own on a session bus of its own (the binary runs under
// dbus-run-session, on an X server of its own): what the desktop is told,
// a click on one, a page that closes one, and the user's answer kept in the
// profile across a restart.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/identity.h"
#include "tests/e2e/file_text.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/local_server.h"
#include "tests/e2e/widget_tree.h"
#include "tests/e2e/x11_window.h"

// Xlib's macros clash with the test framework's names, so it comes last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPanelOrigin = std::string("https://") + config::kPanelHost;
constexpr char kAskerOrigin[] = "https://news.example";
constexpr char kBarName[] = "permission-prompt";

// The file's text; empty when there is none.
std::string text_of(const fs::path& path) { return read_file(path).value_or(""); }

// The profile's data folder: where the harness keeps this binary's website
// data, under the name the shell gives it. Every process of this binary
// uses it, one at a time.
fs::path data_folder() {
  return fs::path(build_dir()) / "e2e-profiles" / program_invocation_short_name / "data" /
         "orvane-qaltis";
}

std::vector<GtkWidget*> prompt_bars() {
  return shown_named(GTK_WIDGET(main_window().gtk_window()), kBarName);
}

// --- The answer across a restart: the same shell, in two processes one
// after the other on one profile. Each half runs as a child of this test.

std::string self_path() { return fs::read_symlink("/proc/self/exe"); }

ProgramRun run_half(const std::string& test) {
  return run_program({self_path(), "--gtest_also_run_disabled_tests",
                      "--gtest_filter=NotificationAnswerHalves." + test},
                     {}, 120s);
}

TEST(NotificationAnswer, AnAllowGivenOnceIsKeptAcrossARestartAndAskedNoMore) {
  const fs::path kept = data_folder() / "permissions";
  fs::remove(kept);
  ProgramRun first = run_half("DISABLED_Allow");
  EXPECT_TRUE(first.exited && first.exit_code == 0) << first.standard_error;
  EXPECT_EQ(text_of(kept), std::string("allow ") + kAskerOrigin + "\n");
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ProgramRun second = run_half("DISABLED_AlreadyGranted");
  EXPECT_TRUE(second.exited && second.exit_code == 0) << second.standard_error;
}

TEST(NotificationAnswerHalves, DISABLED_Allow) {
  load_page(main_window(), page_with_script(""), std::string(kAskerOrigin) + "/page");
  EXPECT_EQ(js(main_window(), "return Notification.permission;"), "default");
  js(main_window(),
     "window.outcome = null; Notification.requestPermission().then((p) => { window.outcome = p; "
     "}); return null;");
  ASSERT_TRUE(spin_until([] { return prompt_bars().size() == 1; }, 10s)) << "no bar";
  GtkWidget* allow = bar_button(prompt_bars().front(), "_Allow");
  ASSERT_TRUE(allow);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_is_sensitive(allow); }, 5s));
  click_widget(allow);
  Json outcome;
  spin_until([&] {
    outcome = js(main_window(), "return window.outcome;");
    return !outcome.is_null();
  });
  EXPECT_EQ(outcome, "granted");
}

TEST(NotificationAnswerHalves, DISABLED_AlreadyGranted) {
  load_page(main_window(), page_with_script(""), std::string(kAskerOrigin) + "/page");
  EXPECT_EQ(js(main_window(), "return Notification.permission;"), "granted");
  EXPECT_EQ(js(main_window(), "return await Notification.requestPermission();"), "granted");
  spin_for(500ms);
  EXPECT_TRUE(prompt_bars().empty()) << "asked again after the restart";
}

// --- The desktop's side.

// The notification service, started when a test asks for it: what it was
// called with, one JSON object a call.
class Service {
 public:
  Service() {
    char pattern[] = "/tmp/orvane-notify-service-XXXXXX";
    m_folder = mkdtemp(pattern);
    const std::string script = std::string(ORVANE_E2E_SOURCE_DIR) + "/notification_service.py";
    const std::string record = (m_folder / "calls").string();
    const std::string ready = (m_folder / "ready").string();
    // The system's interpreter: its GObject bindings are a Debian package.
    std::vector<std::string> argv = {"/usr/bin/python3", script, record, ready};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) m_pid = -1;
    EXPECT_TRUE(spin_until([&] { return fs::exists(ready); }, 20s)) << "the service did not start";
  }
  ~Service() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    fs::remove_all(m_folder);
  }

  std::vector<Json> calls() const {
    std::vector<Json> calls;
    std::istringstream lines(text_of(m_folder / "calls"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) calls.push_back(Json::parse(line));
    return calls;
  }
  // The first call of `method` for which `match` holds, once it came.
  std::optional<Json> wait_for(const std::string& method,
                               const std::function<bool(const Json&)>& match) const {
    std::optional<Json> found;
    spin_until(
        [&] {
          for (const auto& call : calls())
            if (call["method"] == method && match(call)) found = call;
          return found.has_value();
        },
        10s);
    return found;
  }
  std::optional<Json> notified(const std::string& summary) const {
    return wait_for("Notify", [&](const Json& call) { return call["summary"] == summary; });
  }

 private:
  fs::path m_folder;
  pid_t m_pid = -1;
};

class Notifications : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The panel was allowed in an earlier run: the shell starts with that.
    fs::create_directories(data_folder());
    fs::permissions(data_folder(), fs::perms::owner_all);
    std::ofstream(data_folder() / "permissions") << "allow " << kPanelOrigin << "\n";
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  static void open_panel() {
    load_page(main_window(), page_with_script(""), kPanelOrigin + "/app/qaltis?standalone=1");
  }
  static inline Service* service = nullptr;
};

TEST_F(Notifications, AServiceStartedAfterTheShellGetsTheNextUnderTheApplicationsOwnName) {
  open_panel();
  EXPECT_EQ(js(main_window(), "return Notification.permission;"), "granted");
  js(main_window(), "window.early = new Notification('before the service'); return null;");
  spin_for(1500ms);  // its call finds no service and is given up

  service = new Service();
  js(main_window(),
     "window.late = new Notification('after the service', {body: 'fish & <b>chips</b>'});"
     " return null;");
  auto call = service->notified("after the service");
  ASSERT_TRUE(call) << "the service never heard of it";
  EXPECT_EQ((*call)["app_name"], "Qaltis");
  EXPECT_EQ((*call)["app_icon"], config::kIdentifier);
  EXPECT_EQ((*call)["hints"]["desktop-entry"], config::kIdentifier);
  // Text, never markup a service would follow.
  EXPECT_EQ((*call)["body"], "fish &amp; &lt;b&gt;chips&lt;/b&gt;");
  EXPECT_EQ((*call)["actions"], Json::array({"default", "Open"}));
  // Shown once, by the shell alone: the engine's own way would have sent it
  // a second time under another name.
  int times = 0;
  for (const auto& c : service->calls())
    if (c["method"] == "Notify" && c["summary"] == "after the service") ++times;
  EXPECT_EQ(times, 1);
}

TEST_F(Notifications, ItsDefaultActionRaisesTheWindowAndReachesThePagesOnclick) {
  ASSERT_TRUE(service) << "needs the service of the test before";
  open_panel();
  js(main_window(),
     "window.clicks = 0; window.n = new Notification('click me');"
     " window.n.onclick = () => { window.clicks += 1; }; return null;");
  auto call = service->notified("click me");
  ASSERT_TRUE(call);

  // Another client's window over the shell's, as when the user works
  // elsewhere.
  XConnection x;
  ASSERT_TRUE(x);
  Display* display = x.display();
  int screen = DefaultScreen(display);
  XWindowId cover =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen),
                          DisplayHeight(display, screen), 0, 0, 0);
  XMapRaised(display, cover);
  XSync(display, False);
  const XWindowId shell_window =
      GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(main_window().gtk_window())));
  auto shell_above_cover = [&] {
    auto order = x11_stacking(display);
    auto at = [&](XWindowId w) { return std::find(order.begin(), order.end(), w); };
    return at(shell_window) > at(cover);
  };
  ASSERT_TRUE(spin_until([&] { return !shell_above_cover(); }, 5s));

  ProgramRun invoked = run_program(
      {"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
       "--object-path", "/org/freedesktop/Notifications", "--method",
       "org.orvane.test.Control.Invoke", std::to_string((*call)["id"].get<unsigned>()), "default"},
      {}, 20s);
  ASSERT_TRUE(invoked.exited && invoked.exit_code == 0) << invoked.standard_error;
  EXPECT_TRUE(spin_until([&] { return js(main_window(), "return window.clicks;") == 1; }, 10s))
      << "the page's onclick never ran";
  EXPECT_TRUE(spin_until(shell_above_cover, 5s)) << "the window stayed below the other one";
  XDestroyWindow(display, cover);
  XSync(display, False);
}

TEST_F(Notifications, APagesCloseWithdrawsItFromTheDesktop) {
  ASSERT_TRUE(service) << "needs the service of the test before";
  open_panel();
  js(main_window(), "window.n = new Notification('closed by the page'); return null;");
  auto call = service->notified("closed by the page");
  ASSERT_TRUE(call);
  js(main_window(), "window.n.close(); return null;");
  auto closed = service->wait_for("CloseNotification",
                                  [&](const Json& c) { return c["id"] == (*call)["id"]; });
  EXPECT_TRUE(closed) << "the page closed it; the desktop still shows it";
}

TEST_F(Notifications, AServiceThatEndsTakesItsNotificationsAndTheNextOnesIdsMatchNone) {
  ASSERT_TRUE(service) << "needs the service of the tests before";
  open_panel();
  js(main_window(),
     "window.heard = []; window.n = new Notification('before the restart');"
     " window.n.onclose = () => window.heard.push('close');"
     " window.n.onclick = () => window.heard.push('click'); return null;");
  auto call = service->notified("before the restart");
  ASSERT_TRUE(call);
  const unsigned id = (*call)["id"].get<unsigned>();
  ASSERT_GT(id, 1u) << "the tests before showed some: the next service's ids start below";
  // The service has answered with the id; the shell takes it in here.
  spin_for(1s);

  // The desktop's service ends (a desktop shell restarting, say).
  delete service;
  service = nullptr;
  const Json closed = Json::array({"close"});
  EXPECT_TRUE(spin_until([&] { return js(main_window(), "return window.heard;") == closed; }, 10s))
      << js(main_window(), "return window.heard;");

  // The next one numbers from 1; the old id, which it has given to nothing
  // of ours, is clicked there.
  service = new Service();
  ProgramRun invoked =
      run_program({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                   "--object-path", "/org/freedesktop/Notifications", "--method",
                   "org.orvane.test.Control.Invoke", std::to_string(id), "default"},
                  {}, 20s);
  ASSERT_TRUE(invoked.exited && invoked.exit_code == 0) << invoked.standard_error;
  spin_for(1s);
  EXPECT_EQ(js(main_window(), "return window.heard;"), closed);
  // And the next notification goes to the new service.
  js(main_window(), "window.m = new Notification('after the restart'); return null;");
  EXPECT_TRUE(service->notified("after the restart"));
}

TEST_F(Notifications, ResettingTheSiteForgetsTheKeptAnswerAtOnceAndInTheProfile) {
  open_panel();
  ASSERT_EQ(js(main_window(), "return Notification.permission;"), "granted");
  click_element(main_window(), "body", 3);
  GtkWidget* reset = nullptr;
  ASSERT_TRUE(spin_until([&] { return (reset = context_menu_item("Reset Permissions")); }, 5s));
  click_widget(reset);
  // The window loads its address again in a new web process; the page this
  // test made up has no server behind it, so it is made again.
  WebKitWebView* view = main_window().web_view();
  spin_for(500ms);
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }, 10s));
  open_panel();
  EXPECT_EQ(js(main_window(), "return Notification.permission;"), "default");
  EXPECT_EQ(text_of(data_folder() / "permissions"), "");
}

}  // namespace
}  // namespace orvane::e2e
