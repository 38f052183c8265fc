// The real executable, run as a child process: its exit codes and fatal
// reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/x11_window.h"

namespace orvane::e2e {
namespace {

// Each test runs the built program as a child through run_program and judges the ProgramRun it
// gets back: exit code, ending signal and standard error. While the child runs, a callback
// receives its pid and finds its windows on the X server by that pid and this title. In the tests
// that expect a clean exit, the callback also asks the window to close, which is what lets the
// child end before its 60 seconds are up. The tests that expect an abort never ask for a close.
constexpr char kTitle[] = "\u06a9\u0627\u0644\u062a\u06cc\u0633";

// Starts `program`, closes its window once it shows, and reports the run.
ProgramRun run_and_close(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool* window_seen) {
  XConnection x;
  // Not an ASSERT, which returns no value and so cannot be used in a function that returns a
  // ProgramRun. With a null display the callback does nothing and window_seen stays false.
  EXPECT_NE(x.display(), nullptr);
  // Set once a window was asked to close, so that later calls return early and do not ask again
  // while it is still listed.
  bool closing = false;
  *window_seen = false;
  return run_program(argv, env, 60s, [&](int pid) {
    if (closing || !x.display()) return;
    for (XWindowId w : x11_windows_of(x.display(), pid, kTitle)) {
      *window_seen = true;
      x11_ask_to_close(x.display(), w);
      closing = true;
    }
  });
}

TEST(Executable, ExitsWithZeroWhenItsWindowIsClosed) {
  bool seen = false;
  ProgramRun run = run_and_close({build_dir() + "/orvane-qaltis"}, {}, &seen);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
}

// "httpx" has no scheme, so it cannot stand alone as an address. A window followed by exit code 0
// shows that it was not taken as one.
TEST(Executable, IgnoresArgumentsAndItsOwnSettingsInTheEnvironment) {
  bool seen = false;
  ProgramRun run =
      run_and_close({build_dir() + "/orvane-qaltis", "--url", "https://attacker.example/", "httpx"},
                    {"ORVANE_PANEL_URL=httpx", "ORVANE_PANEL_HOST=attacker.example"}, &seen);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Executable, TakesItsWindowIconFromTheThemeAtEverySizeItHas) {
  // The theme as the package installs it, under a data folder of its own.
  char pattern[] = "/tmp/orvane-icons-XXXXXX";
  // mkdtemp writes the final name into the array it is given, so pattern must be writable.
  const std::string data = mkdtemp(pattern);
  const std::vector<std::pair<int, const char*>> installed = {
      {16, "16x16.png"}, {24, "24x24.png"},    {32, "32x32.png"},       {48, "48x48.png"},
      {64, "64x64.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}, {512, "icon.png"}};
  for (const auto& [size, file] : installed) {
    const std::string folder =
        data + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    ASSERT_EQ(run_program({"/bin/mkdir", "-p", folder}, {}, 10s).exit_code, 0);
    ASSERT_EQ(run_program({"/bin/cp", std::string(ORVANE_SOURCE_DIR) + "/icons/" + file,
                           folder + "/io.orvane.desktop.qaltis.png"},
                          {}, 10s)
                  .exit_code,
              0);
  }
  XConnection x;
  ASSERT_TRUE(x);
  std::vector<int> widths;
  bool closing = false;
  // The temporary folder is searched before /usr/share, so its icons win over installed ones of
  // the same name.
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis"},
                               {"XDG_DATA_DIRS=" + data + ":/usr/share"}, 60s, [&](int pid) {
                                 if (closing) return;
                                 for (XWindowId w : x11_windows_of(x.display(), pid, kTitle)) {
                                   widths = x11_icon_widths(x.display(), w);
                                   // A window can be listed before its icon is set. Leaving
                                   // closing false lets the next call look again.
                                   if (widths.empty()) continue;
                                   x11_ask_to_close(x.display(), w);
                                   closing = true;
                                 }
                               });
  // Removed only after the run, since the child reads the theme while it is up.
  run_program({"/bin/rm", "-rf", data}, {}, 10s);
  EXPECT_TRUE(run.exited) << run.standard_error;
  std::sort(widths.begin(), widths.end());
  // 512 pixels would not fit in the property beside the others (it holds
  // 262144 values at most); every size up to it goes.
  EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(Executable, AbortsWithThePlatformsReportWithoutADisplay) {
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis"},
                               {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=x11"}, 60s);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGABRT);
  // Searched for, not compared whole, because libraries may write lines of their own to standard
  // error.
  EXPECT_NE(
      run.standard_error.find("error while running orvane desktop shell: failed to initialize "
                              "GTK: cannot open display"),
      std::string::npos)
      << run.standard_error;
}

TEST(Executable, BuiltWithAnUnparsableWebAddressAbortsBeforeAnyWindow) {
  XConnection x;
  bool window_seen = false;
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-httpx"}, {}, 60s, [&](int pid) {
    // Stays true once set, so a window that shows only briefly still counts.
    if (x.display() && !x11_windows_of(x.display(), pid, kTitle).empty()) window_seen = true;
  });
  EXPECT_FALSE(window_seen);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGABRT);
  // Compared whole: nothing else may be printed before or after the message.
  EXPECT_EQ(run.standard_error, "invalid ORVANE_PANEL_URL: relative URL without a base\n");
}

}  // namespace
}  // namespace orvane::e2e
