// The real executable, run as a child process: its exit codes and fatal
// reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/e2e/harness.h"

// Xlib's macros (None, Bool, Status) clash with the test framework's names,
// so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane::e2e {
namespace {

constexpr char kTitle[] = "\u06a9\u0627\u0644\u062a\u06cc\u0633";

// Other tests' windows come and go while the tree is walked; a window that
// is gone by the time it is asked about is simply skipped.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

struct XDisplay {
  XDisplay() {
    XSetErrorHandler(ignore_x_errors);
    // A busy server may turn a connection away for a moment.
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
      display = XOpenDisplay(nullptr);
      if (!display) usleep(100 * 1000);
    }
  }
  Display* display = nullptr;
  ~XDisplay() {
    if (display) XCloseDisplay(display);
  }
};

std::string window_title(Display* display, ::Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data) == Success &&
      data)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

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

// The top-level windows of process `pid` whose title is `title`. Other test
// binaries may show windows of the same title on the same display.
std::vector<::Window> windows_titled(Display* display, const std::string& title, long pid) {
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> found;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i)
      if (window_pid(display, children[i]) == pid && window_title(display, children[i]) == title)
        found.push_back(children[i]);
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

// Starts `program`, closes its window once it shows, and reports the run.
ProgramRun run_and_close(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool* window_seen) {
  XDisplay x;
  EXPECT_NE(x.display, nullptr);
  bool closing = false;
  *window_seen = false;
  return run_program(argv, env, 60s, [&](int pid) {
    if (closing || !x.display) return;
    for (::Window w : windows_titled(x.display, kTitle, pid)) {
      *window_seen = true;
      ask_to_close(x.display, w);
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

TEST(Executable, IgnoresArgumentsAndItsOwnSettingsInTheEnvironment) {
  bool seen = false;
  ProgramRun run =
      run_and_close({build_dir() + "/orvane-qaltis", "--url", "https://attacker.example/", "httpx"},
                    {"ORVANE_PANEL_URL=httpx", "ORVANE_PANEL_HOST=attacker.example"}, &seen);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Executable, AbortsWithThePlatformsReportWithoutADisplay) {
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis"},
                               {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=x11"}, 60s);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGABRT);
  EXPECT_NE(
      run.standard_error.find("error while running orvane desktop shell: failed to initialize "
                              "GTK: cannot open display"),
      std::string::npos)
      << run.standard_error;
}

TEST(Executable, BuiltWithAnUnparsableWebAddressAbortsBeforeAnyWindow) {
  XDisplay x;
  bool window_seen = false;
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-httpx"}, {}, 60s, [&](int pid) {
    if (x.display && !windows_titled(x.display, kTitle, pid).empty()) window_seen = true;
  });
  EXPECT_FALSE(window_seen);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGABRT);
  EXPECT_EQ(run.standard_error, "invalid ORVANE_PANEL_URL: relative URL without a base\n");
}

}  // namespace
}  // namespace orvane::e2e
