// The real program run twice: what it keeps of the user's session between
// runs, and a second start while one is running. One test uses the shell
// in this process, for a panel over HTTPS.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "platform/gtk/gobject_ptr.h"
#include "tests/e2e/file_text.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/x11_window.h"
#include "tests/support/temp_folder.h"

// Xlib's macros clash with the test framework's names, so it comes last.
#include <X11/Xlib.h>

extern char** environ;

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "\u06a9\u0627\u0644\u062a\u06cc\u0633";

std::string file_text(const fs::path& path) { return read_file(path).value_or(""); }

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A folder of the test's own, as a path.
struct ScratchFolder {
  testing::TempFolder folder{"orvane-session"};
  fs::path path{folder.path()};
};

// A child left running for the test's length and ended with it.
struct Background {
  explicit Background(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) pid = -1;
  }
  ~Background() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

// --- Cookies and storage across two runs.

struct Request {
  std::string path;
  std::string cookie;
};

std::vector<Request> requests(const fs::path& log) {
  std::vector<Request> found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    Json entry = Json::parse(line, nullptr, false);
    if (entry.is_object())
      found.push_back({entry.value("path", ""), entry.value("cookie", "")});
  }
  return found;
}

std::set<std::string> cookie_names(const std::string& header) {
  std::set<std::string> names;
  std::stringstream parts(header);
  for (std::string part; std::getline(parts, part, ';');) {
    auto start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    names.insert(part.substr(start, part.find('=') - start));
  }
  return names;
}

// Runs the local-panel build with `home` until the page has reported, then
// closes its window as a user would; gives back the requests of this run.
std::vector<Request> run_until_reported(const ScratchFolder& home, const fs::path& log,
                                        ProgramRun* run) {
  std::size_t earlier = requests(log).size();
  XConnection x;
  bool closing = false;
  *run = run_program({build_dir() + "/orvane-qaltis-local-panel"},
                     {"HOME=" + home.path.string(),
                      "XDG_DATA_HOME=" + (home.path / "data").string(),
                      "XDG_CACHE_HOME=" + (home.path / "cache").string()},
                     60s, [&](int pid) {
                       if (closing || !x.display()) return;
                       auto seen = requests(log);
                       bool reported = false;
                       for (std::size_t i = earlier; i < seen.size(); ++i)
                         if (seen[i].path.rfind("/report", 0) == 0) reported = true;
                       if (!reported) return;
                       for (XWindowId w : x11_shown_by(x.display(), pid, kTitle))
                         x11_ask_to_close(x.display(), w);
                       closing = true;
                     });
  auto all = requests(log);
  return {all.begin() + long(earlier), all.end()};
}

const Request* find(const std::vector<Request>& seen, std::string_view prefix) {
  for (const auto& r : seen)
    if (r.path.rfind(prefix, 0) == 0) return &r;
  return nullptr;
}

TEST(Session, CookiesWithAnExpiryAndLocalStorageOutliveARestartAndSessionCookiesDoNot) {
  ScratchFolder home;
  const fs::path log = home.path / "requests.log";
  const fs::path ready = home.path / "ready";
  Background server({"python3", std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/session_server.py",
                     ORVANE_LOCAL_PANEL_HOST, ORVANE_LOCAL_PANEL_PORT, log, ready});
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(spin_until([&] { return fs::exists(ready); }, 20s))
      << "the local panel server did not start on " ORVANE_LOCAL_PANEL_HOST
         ":" ORVANE_LOCAL_PANEL_PORT;

  ProgramRun first;
  auto seen = run_until_reported(home, log, &first);
  ASSERT_TRUE(first.exited) << "signal " << first.signal << "\n" << first.standard_error;
  EXPECT_EQ(first.exit_code, 0);
  const Request* panel = find(seen, "/panel");
  const Request* report = find(seen, "/report");
  ASSERT_TRUE(panel && report);
  EXPECT_EQ(panel->cookie, "");
  EXPECT_EQ(report->path, "/report?storage=null");
  // All four were in force during the first run.
  EXPECT_EQ(cookie_names(report->cookie),
            (std::set<std::string>{"header_kept", "header_session", "script_kept",
                                   "script_session"}));

  // The data lives under the product's own folder, private to the user.
  const fs::path data = home.path / "data" / "orvane-qaltis";
  const fs::path cache = home.path / "cache" / "orvane-qaltis";
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(cache), 0700u);
  EXPECT_EQ(mode_of(data / "cookies.sqlite"), 0600u);
  EXPECT_TRUE(fs::is_directory(data / "storage")) << "local storage is not where it was before";
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.path().filename().string().rfind("cookies.sqlite", 0) == 0) {
      EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
  }

  ProgramRun second;
  seen = run_until_reported(home, log, &second);
  ASSERT_TRUE(second.exited) << "signal " << second.signal << "\n" << second.standard_error;
  EXPECT_EQ(second.exit_code, 0);
  panel = find(seen, "/panel");
  report = find(seen, "/report");
  ASSERT_TRUE(panel && report);
  // The very first request of the new run carries the kept cookies only.
  EXPECT_EQ(cookie_names(panel->cookie), (std::set<std::string>{"header_kept", "script_kept"}));
  EXPECT_EQ(report->path, "/report?storage=yes");
  EXPECT_EQ(mode_of(data / "cookies.sqlite"), 0600u);
}

TEST(Session, AFolderLeftOpenByAnEarlierVersionIsMadePrivate) {
  ScratchFolder home;
  const fs::path data = home.path / "data" / "orvane-qaltis";
  fs::create_directories(data);
  fs::permissions(data, fs::perms(0755));
  std::ofstream(data / "cookies.sqlite").close();
  fs::permissions(data / "cookies.sqlite", fs::perms(0644));

  // Nothing listens on the local panel's address: the window shows a
  // failed load, and the test needs no network.
  XConnection x;
  bool closing = false;
  ProgramRun run = run_program(
      {build_dir() + "/orvane-qaltis-local-panel"},
      {"HOME=" + home.path.string(), "XDG_DATA_HOME=" + (home.path / "data").string(),
       "XDG_CACHE_HOME=" + (home.path / "cache").string()},
      60s, [&](int pid) {
        if (closing || !x.display()) return;
        for (XWindowId w : x11_shown_by(x.display(), pid, kTitle)) {
          x11_ask_to_close(x.display(), w);
          closing = true;
        }
      });
  EXPECT_TRUE(closing);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "cookies.sqlite"), 0600u);
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Session, SecureCookiesFromAnHttpsPanelAreWrittenOnlyWhenTheyHaveAnExpiry) {
  // The real panel is served over HTTPS and marks its cookies Secure; this
  // one is, with a certificate of the test's own that the shell's web
  // context is told to accept for the address.
  ScratchFolder dir;
  const fs::path cert = dir.path / "cert.pem", key = dir.path / "key.pem";
  const std::string host = ORVANE_LOCAL_PANEL_HOST;
  ProgramRun made = run_program(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
       "-out", cert, "-days", "2", "-subj", "/CN=" + host, "-addext", "subjectAltName=IP:" + host},
      {}, 60s);
  ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
  const fs::path log = dir.path / "requests.log", ready = dir.path / "ready";
  Background server({"python3", std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/session_server.py",
                     host, "0", log, ready, cert, key});
  ASSERT_TRUE(spin_until([&] { return fs::exists(ready); }, 20s));
  const std::string port = file_text(ready);

  platform::GErrorPtr error;
  auto certificate =
      platform::adopt(g_tls_certificate_new_from_file(cert.c_str(), platform::ErrorSlot(error)));
  ASSERT_TRUE(certificate) << error->message;
  webkit_web_context_allow_tls_certificate_for_host(
      webkit_web_view_get_context(main_window().web_view()), certificate.get(), host.c_str());

  // Names of this run only: the shell's cookie file outlives the test.
  const std::string tag = "_" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr));
  load_address(main_window(), "https://" + host + ":" + port + "/panel?tag=" + tag);
  ASSERT_TRUE(spin_until([&] { return find(requests(log), "/report") != nullptr; }, 15s));
  // Kept cookies of earlier runs come along too; this run's are all four.
  std::set<std::string> sent;
  for (const auto& name : cookie_names(find(requests(log), "/report")->cookie))
    if (name.size() > tag.size() && name.compare(name.size() - tag.size(), tag.size(), tag) == 0)
      sent.insert(name);
  EXPECT_EQ(sent, (std::set<std::string>{"header_kept" + tag, "header_session" + tag,
                                   "script_kept" + tag, "script_session" + tag}));

  const fs::path file = fs::path(g_get_user_data_dir()) / "orvane-qaltis" / "cookies.sqlite";
  EXPECT_TRUE(spin_until(
      [&] {
        std::string bytes = contents(file);
        return bytes.find("header_kept" + tag) != std::string::npos &&
               bytes.find("script_kept" + tag) != std::string::npos;
      },
      10s))
      << "the cookies with an expiry are not in " << file;
  std::string bytes = contents(file);
  EXPECT_EQ(bytes.find("header_session" + tag), std::string::npos);
  EXPECT_EQ(bytes.find("script_session" + tag), std::string::npos);
  EXPECT_EQ(mode_of(file), 0600u);
}

// --- A second start.

// Runs `first_and_second.sh` (two starts of the program, the second once
// the test says so) under `wrapper`, and watches both from the X server.
struct TwoStarts {
  bool second_window = false;  // the second start showed a window
  bool raised = false;         // the first start's window came above a cover
  int first_windows = -1;      // windows of the first start at the end
  std::string second_rc;
  long second_ms = -1;
  ProgramRun run;
};

// `handed_over`: the second start is expected to hand over and show
// nothing; otherwise it shows a window of its own, which is closed.
// `env` as for run_program. The program is the local-panel build with no
// server at its address, so that no start depends on the network.
TwoStarts start_twice(const std::vector<std::string>& wrapper, bool handed_over,
                      const std::vector<std::string>& env = {}) {
  ScratchFolder dir;
  const fs::path script = dir.path / "two.sh";
  std::ofstream(script) << R"(set -u
dir=$1; app=$2
"$app" & first=$!; echo $first > "$dir/first.pid"
i=0; while [ ! -e "$dir/go" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
start=$(date +%s%N)
"$app" & second=$!; echo $second > "$dir/second.pid"
wait $second; rc=$?
echo $(( ($(date +%s%N) - start) / 1000000 )) > "$dir/second.ms"
echo $rc > "$dir/second.rc"
i=0; while [ ! -e "$dir/done" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
kill $first; wait $first
)";
  TwoStarts outcome;
  XConnection x;
  if (!x.display()) {
    ADD_FAILURE() << "no display";
    return outcome;
  }
  XWindowId cover = 0;
  std::optional<std::chrono::steady_clock::time_point> second_ended;
  auto pid_in = [&](const char* name) {
    std::string text = file_text(dir.path / name);
    return text.empty() ? -1L : std::stol(text);
  };
  std::vector<std::string> argv = wrapper;
  for (const auto& a : {std::string("/bin/sh"), script.string(), dir.path.string(),
                        build_dir() + "/orvane-qaltis-local-panel"})
    argv.push_back(a);
  auto first_above_cover = [&](long first) {
    auto order = x11_stacking(x.display());
    auto cover_at = std::find(order.begin(), order.end(), cover);
    for (XWindowId w : x11_shown_by(x.display(), first, kTitle))
      if (std::find(order.begin(), order.end(), w) > cover_at) return true;
    return false;
  };
  std::optional<std::chrono::steady_clock::time_point> covered_since;
  bool go = false;
  outcome.run = run_program(argv, env, 90s, [&](int) {
    long first = pid_in("first.pid");
    if (!go) {
      if (x11_shown_by(x.display(), first, kTitle).empty()) return;
      // A window of another client on top of the first start's window,
      // which must stay there a while: a window still being set up may
      // raise itself once more.
      if (!cover) {
        int screen = DefaultScreen(x.display());
        cover = XCreateSimpleWindow(x.display(), DefaultRootWindow(x.display()), 0, 0,
                                    DisplayWidth(x.display(), screen),
                                    DisplayHeight(x.display(), screen), 0, 0, 0);
        XMapRaised(x.display(), cover);
        XSync(x.display(), False);
      }
      auto now = std::chrono::steady_clock::now();
      if (first_above_cover(first)) {
        XRaiseWindow(x.display(), cover);
        XSync(x.display(), False);
        covered_since.reset();
        return;
      }
      if (!covered_since) covered_since = now;
      if (now - *covered_since < 1s) return;
      go = true;
      std::ofstream(dir.path / "go").close();
      return;
    }
    long second = pid_in("second.pid");
    auto second_windows = x11_shown_by(x.display(), second, kTitle);
    if (!second_windows.empty()) {
      outcome.second_window = true;
      if (!handed_over)
        for (XWindowId w : second_windows) x11_ask_to_close(x.display(), w);
    }
    if (!fs::exists(dir.path / "second.rc") || fs::exists(dir.path / "done")) return;
    if (!second_ended) second_ended = std::chrono::steady_clock::now();
    auto first_windows = x11_shown_by(x.display(), first, kTitle);
    if (first_above_cover(first)) outcome.raised = true;
    // The raise may reach the server a moment after the second start ended.
    if (handed_over && !outcome.raised && std::chrono::steady_clock::now() - *second_ended < 5s)
      return;
    outcome.first_windows = int(first_windows.size());
    std::ofstream(dir.path / "done").close();
  });
  if (cover) XDestroyWindow(x.display(), cover);
  XFlush(x.display());
  outcome.second_rc = file_text(dir.path / "second.rc");
  std::string ms = file_text(dir.path / "second.ms");
  if (!ms.empty()) outcome.second_ms = std::stol(ms);
  return outcome;
}

TEST(OneInstance, ASecondStartOnTheSessionBusRaisesTheRunningWindowAndExitsAtOnce) {
  TwoStarts two = start_twice({"/usr/bin/dbus-run-session", "--"}, true);
  ASSERT_FALSE(two.run.timed_out) << two.run.standard_error;
  EXPECT_EQ(two.second_rc, "0\n");
  EXPECT_FALSE(two.second_window);
  EXPECT_EQ(two.first_windows, 1);
  EXPECT_TRUE(two.raised) << "the running window stayed below another window";
  // A liveness bound, not a speed goal: the hand-over must not wait out
  // any of its timeouts.
  EXPECT_GE(two.second_ms, 0);
  EXPECT_LT(two.second_ms, 10000);
  std::cout << "second start ended after " << two.second_ms << " ms\n";
}

TEST(OneInstance, WithoutASessionBusEachStartRunsOnItsOwn) {
  // No bus address and no per-user bus socket, whatever the test was run
  // with; the second start must not find the first through a bus started
  // for the display either.
  TwoStarts two = start_twice({}, false, {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"});
  ASSERT_FALSE(two.run.timed_out) << two.run.standard_error;
  EXPECT_TRUE(two.second_window);
  EXPECT_EQ(two.second_rc, "0\n");
  EXPECT_EQ(two.first_windows, 1);
}

TEST(OneInstance, ABusThatNeverAnswersDelaysTheStartBrieflyAndNoMore) {
  // A socket that takes connections and never says a word: a stuck bus.
  ScratchFolder dir;
  const fs::path socket = dir.path / "bus";
  const fs::path ready = dir.path / "ready";
  Background bus({"python3", "-c",
                  "import socket, sys\n"
                  "s = socket.socket(socket.AF_UNIX)\n"
                  "s.bind(sys.argv[1]); s.listen(8)\n"
                  "open(sys.argv[2], 'w').close()\n"
                  "held = []\n"
                  "s.settimeout(60)\n"
                  "while True: held.append(s.accept()[0])\n",
                  socket, ready});
  ASSERT_TRUE(spin_until([&] { return fs::exists(ready); }, 20s));

  XConnection x;
  auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::milliseconds> shown_after;
  // GTK's accessibility bridge, loaded while the toolkit starts, waits for
  // such a bus without any bound; it is left out so that what is measured
  // is the program's own claim on the bus.
  ProgramRun run = run_program(
      {build_dir() + "/orvane-qaltis-local-panel"},
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket.string(), "NO_AT_BRIDGE=1"}, 60s,
      [&](int pid) {
        if (shown_after || !x.display()) return;
        for (XWindowId w : x11_shown_by(x.display(), pid, kTitle)) {
          shown_after = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - started);
          x11_ask_to_close(x.display(), w);
        }
      });
  ASSERT_TRUE(shown_after) << run.standard_error;
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
  // A liveness bound: the claim gives up after a few seconds, far below
  // the bus library's own 25-second call timeout.
  EXPECT_LT(*shown_after, 15s);
  EXPECT_NE(run.standard_error.find("the session bus did not answer in time"), std::string::npos)
      << run.standard_error;
  std::cout << "window shown after " << shown_after->count() << " ms\n";
}

}  // namespace
}  // namespace orvane::e2e
