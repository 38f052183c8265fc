#pragma once
// What the X server holds for a window: these are the window system's view,
// not the toolkit's memory of what it was asked.
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;
// Xlib's own types, without its macros (None, Bool, Status), which clash
// with the test framework's names.
struct _XDisplay;

namespace orvane::e2e {

struct X11WindowFacts {
  std::string title;     // _NET_WM_NAME
  std::string wm_class;  // WM_CLASS class part
  int min_width = -1;    // WM_NORMAL_HINTS PMinSize
  int min_height = -1;
  int width = 0;  // geometry of the toplevel
  int height = 0;
  std::vector<std::string> net_wm_state;  // atom names
  bool has_icon = false;                  // _NET_WM_ICON present
  int icon_width = 0;
  int icon_height = 0;
};

X11WindowFacts x11_facts(GtkWindow* window);

// --- Windows of other processes (the program run as a child).

using XWindowId = unsigned long;

// A connection of the test's own to the X server in DISPLAY. A busy server
// may turn a connection away for a moment, so it is tried for a while.
// Other clients' windows come and go while they are looked at: errors about
// a window already gone are ignored.
class XConnection {
 public:
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  _XDisplay* display() const { return m_display; }
  explicit operator bool() const { return m_display != nullptr; }

 private:
  _XDisplay* m_display = nullptr;
};

// The process that says it shows `window` (_NET_WM_PID); -1 when unknown.
long x11_window_pid(_XDisplay* display, XWindowId window);
// _NET_WM_NAME of `window`.
std::string x11_window_title(_XDisplay* display, XWindowId window);
// Top-level windows bottom to top, as the server stacks them.
std::vector<XWindowId> x11_stacking(_XDisplay* display);
// Top-level windows of process `pid`, bottom to top; only those titled
// `title` unless it is empty. Test binaries run side by side on one
// server, so the pid is what tells a child's windows from the others.
std::vector<XWindowId> x11_windows_of(_XDisplay* display, long pid, const std::string& title = {});
// The same, only those mapped and viewable.
std::vector<XWindowId> x11_shown_by(_XDisplay* display, long pid, const std::string& title = {});
// The width of each image in `window`'s _NET_WM_ICON, in order.
std::vector<int> x11_icon_widths(_XDisplay* display, XWindowId window);
// What a window manager sends when the user clicks the close button.
void x11_ask_to_close(_XDisplay* display, XWindowId window);

}  // namespace orvane::e2e
