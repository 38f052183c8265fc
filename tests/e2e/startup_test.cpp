// Startup notification with the real program on a session bus of its own
// (dbus-run-session): the launcher's id reaches the running copy in
// Activate's platform data, and whichever copy shows the window ends the
// launcher's sequence on the X server. On an X server of this binary's own,
// so that the sequences seen on its root window are this test's alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/file_text.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/x11_window.h"
#include "tests/support/temp_folder.h"

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "\u06a9\u0627\u0644\u062a\u06cc\u0633";

std::string read_text(const fs::path& path) { return read_file(path).value_or(""); }

// A folder of the test's own, as a path.
struct Scratch {
  testing::TempFolder folder{"orvane-startup"};
  fs::path path{folder.path()};
};

// The startup-notification messages sent to the root window, put back
// together: each comes in pieces of 20 bytes, the first of one type and
// the rest of another, up to a terminating zero.
class StartupMessages {
 public:
  explicit StartupMessages(_XDisplay* display) : m_display(display) {
    m_begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    m_more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XSync(display, False);
  }

  void read() {
    while (XPending(m_display)) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (event.type != ClientMessage || event.xclient.format != 8) continue;
      if (event.xclient.message_type == m_begin)
        m_partial.clear();
      else if (event.xclient.message_type != m_more)
        continue;
      for (char c : event.xclient.data.b) {
        if (c == '\0') {
          if (!m_partial.empty()) m_messages.push_back(m_partial);
          m_partial.clear();
          break;
        }
        m_partial += c;
      }
    }
  }

  bool seen(const std::string& message) {
    read();
    for (const auto& m : m_messages)
      if (m == message) return true;
    return false;
  }
  std::string all() const {
    std::string text;
    for (const auto& m : m_messages) text += m + "\n";
    return text;
  }

 private:
  _XDisplay* m_display;
  Atom m_begin = 0;
  Atom m_more = 0;
  std::string m_partial;
  std::vector<std::string> m_messages;
};

std::string program() { return build_dir() + "/orvane-qaltis-local-panel"; }

TEST(StartupNotification, ASecondStartHandsItsIdToTheRunningCopyWhichEndsTheSequence) {
  Scratch dir;
  const fs::path script = dir.path / "two.sh";
  // The first start runs until the test is done; a monitor on the bus
  // records every Activate call; the second start is launched with an id.
  std::ofstream(script) << R"(set -u
dir=$1; app=$2
"$app" & first=$!; echo $first > "$dir/first.pid"
i=0; while [ ! -e "$dir/go" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
dbus-monitor --session "type='method_call',interface='org.freedesktop.Application',member='Activate'" \
  > "$dir/monitor.log" 2>&1 & monitor=$!
# It writes the bus's greeting once it listens.
i=0; while [ ! -s "$dir/monitor.log" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
DESKTOP_STARTUP_ID=launcher-7-test_TIME4242 "$app"; echo $? > "$dir/second.rc"
i=0; while [ ! -e "$dir/done" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
kill $monitor; kill $first; wait $first
)";
  XConnection x;
  ASSERT_TRUE(x);
  StartupMessages messages(x.display());
  bool go = false;
  ProgramRun run = run_program(
      {"/usr/bin/dbus-run-session", "--", "/bin/sh", script.string(), dir.path.string(), program()},
      {}, 90s, [&](int) {
        messages.read();
        if (!go) {
          std::string pid = read_text(dir.path / "first.pid");
          if (pid.empty() || x11_shown_by(x.display(), std::stol(pid), kTitle).empty()) return;
          go = true;
          std::ofstream(dir.path / "go").close();
          return;
        }
        if (!fs::exists(dir.path / "second.rc")) return;
        if (messages.seen("remove: ID=\"launcher-7-test_TIME4242\""))
          std::ofstream(dir.path / "done").close();
      });
  ASSERT_FALSE(run.timed_out) << run.standard_error;
  EXPECT_EQ(read_text(dir.path / "second.rc"), "0\n");
  const std::string monitor = read_text(dir.path / "monitor.log");
  EXPECT_NE(monitor.find("member=Activate"), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("string \"desktop-startup-id\""), std::string::npos) << monitor;
  EXPECT_NE(monitor.find("string \"launcher-7-test_TIME4242\""), std::string::npos) << monitor;
  // The running copy ended the sequence the launcher began for the second.
  EXPECT_TRUE(
      spin_until([&] { return messages.seen("remove: ID=\"launcher-7-test_TIME4242\""); }, 5s))
      << messages.all();
}

TEST(StartupNotification, AStartThatFindsNoRunningCopyEndsItsOwnSequence) {
  XConnection x;
  ASSERT_TRUE(x);
  StartupMessages messages(x.display());
  bool closing = false;
  ProgramRun run = run_program({"/usr/bin/dbus-run-session", "--", program()},
                               {"DESKTOP_STARTUP_ID=launcher-8-alone_TIME99"}, 60s, [&](int) {
                                 messages.read();
                                 if (closing) return;
                                 // The program is the bus session's child: its windows are
                                 // found by title, on this binary's own server.
                                 for (XWindowId w : x11_stacking(x.display()))
                                   if (x11_window_title(x.display(), w) == kTitle &&
                                       messages.seen("remove: ID=\"launcher-8-alone_TIME99\"")) {
                                     x11_ask_to_close(x.display(), w);
                                     closing = true;
                                   }
                               });
  ASSERT_FALSE(run.timed_out) << run.standard_error << messages.all();
  EXPECT_TRUE(run.exited) << run.standard_error;
  EXPECT_TRUE(messages.seen("remove: ID=\"launcher-8-alone_TIME99\"")) << messages.all();
}

}  // namespace
}  // namespace orvane::e2e
