// The program run as a child: closing its window while a speech cancel
// hangs ends it at once, and the hanging cancel with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

// Xlib's macros (None, Bool, Status) clash with the test framework's names,
// so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane::e2e {
namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

long window_pid(Display* display, ::Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// The mapped top-level windows of process `pid`.
std::vector<::Window> shown_windows_of(Display* display, long pid) {
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> found;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (window_pid(display, children[i]) == pid &&
          XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found.push_back(children[i]);
    }
    XFree(children);
  }
  return found;
}

// What a window manager sends when the user clicks the close button.
void ask_to_close(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// "" once the process is gone, "Z" while nobody has reaped it.
std::string process_state(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(stat_file, stat)) return "";
  const auto close = stat.rfind(')');
  return close == std::string::npos ? "" : stat.substr(close + 2, 1);
}

TEST(SpeakingProgram, ClosesAtOnceWhileASpeechCancelHangs) {
  XSetErrorHandler(ignore_x_errors);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  FakePrograms fakes;
  const std::string cancel_pid = fakes.folder() + "/cancel.pid";
  // The child inherits the fakes' search path. Its cancel never ends.
  fakes.add("spd-say", "[ \"$1\" = -C ] && { echo $$ > '" + cancel_pid +
                           "'; exec /bin/sleep 60; }\nexit 0");

  using Clock = std::chrono::steady_clock;
  bool closing = false;
  Clock::time_point asked{};
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-speaking"}, {}, 30s, [&](int pid) {
    if (closing || fakes.calls("spd-say").empty()) return;
    for (::Window window : shown_windows_of(display, pid)) {
      ask_to_close(display, window);
      closing = true;
      asked = Clock::now();
    }
  });
  const auto took = Clock::now() - asked;
  XCloseDisplay(display);

  ASSERT_TRUE(closing) << "the window never showed, or the cancel never ran\n"
                       << run.standard_error;
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
  RecordProperty("close_to_exit_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // Well before the hanging cancel's own limit of 2 s would have ended it,
  // with room for slow sanitizer builds.
  EXPECT_LT(took, 1800ms);
  EXPECT_EQ(fakes.calls("spd-say"), (std::vector<std::vector<std::string>>{{"-C"}}));

  int hung = 0;
  std::ifstream(cancel_pid) >> hung;
  ASSERT_GT(hung, 0);
  // A killed process may take a moment to act on the signal.
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline && process_state(hung) != "" && process_state(hung) != "Z")
    usleep(2000);
  const std::string state = process_state(hung);
  EXPECT_TRUE(state.empty() || state == "Z") << "the hanging cancel is still " << state;
}

TEST(SpeakingProgram, AnUtteranceThatNeverEndsGoesWithTheProgram) {
  XSetErrorHandler(ignore_x_errors);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  FakePrograms fakes;
  const std::string utterance_pid = fakes.folder() + "/utterance.pid";
  // The service took the utterance and never lets it go.
  fakes.add("spd-say", "[ \"$1\" = -C ] && exit 0\necho $$ > '" + utterance_pid + ".part' && mv '" +
                           utterance_pid + ".part' '" + utterance_pid + "'\nexec /bin/sleep 30");

  bool closing = false;
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-speaking"}, {}, 30s, [&](int pid) {
    if (closing || access(utterance_pid.c_str(), F_OK) != 0) return;
    for (::Window window : shown_windows_of(display, pid)) {
      ask_to_close(display, window);
      closing = true;
    }
  });
  XCloseDisplay(display);

  ASSERT_TRUE(closing) << "the window never showed, or the utterance never started\n"
                       << run.standard_error;
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);

  int utterance = 0;
  std::ifstream(utterance_pid) >> utterance;
  ASSERT_GT(utterance, 0);
  // Orphaned once the program has gone, so whoever adopted it reaps it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline && process_state(utterance) != "" &&
         process_state(utterance) != "Z")
    usleep(2000);
  const std::string state = process_state(utterance);
  EXPECT_TRUE(state.empty() || state == "Z") << "the utterance outlived the program: " << state;
}

}  // namespace
}  // namespace orvane::e2e
