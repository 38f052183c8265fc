#include "tests/e2e/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace orvane::e2e {

namespace {

template <class T>
struct XFreeLater {
  T* data = nullptr;
  ~XFreeLater() {
    if (data) XFree(data);
  }
};

}  // namespace

X11WindowFacts x11_facts(GtkWindow* window) {
  X11WindowFacts facts;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return facts;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  Window xid = GDK_WINDOW_XID(gdk);
  XSync(display, False);

  facts.title = x11_window_title(display, xid);
  Atom type;
  int format;
  unsigned long count, after;
  {
    XClassHint hint{};
    if (XGetClassHint(display, xid, &hint)) {
      if (hint.res_class) facts.wm_class = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, xid, &hints, &supplied) && (hints.flags & PMinSize)) {
      facts.min_width = hints.min_width;
      facts.min_height = hints.min_height;
    }
  }
  {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xid, &attributes)) {
      facts.width = attributes.width;
      facts.height = attributes.height;
    }
  }
  {
    XFreeLater<unsigned char> data;
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data.data) == Success &&
        data.data) {
      auto* atoms = reinterpret_cast<Atom*>(data.data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, atoms[i]);
        facts.net_wm_state.emplace_back(name);
        XFree(name);
      }
    }
  }
  {
    XFreeLater<unsigned char> data;
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &after,
                           &data.data) == Success &&
        data.data && count >= 2) {
      auto* values = reinterpret_cast<long*>(data.data);
      facts.has_icon = true;
      facts.icon_width = int(values[0]);
      facts.icon_height = int(values[1]);
    }
  }
  return facts;
}

namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection() {
  XSetErrorHandler(ignore_x_errors);
  for (int attempt = 0; attempt < 50 && !m_display; ++attempt) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display) usleep(100 * 1000);
  }
}

XConnection::~XConnection() {
  if (m_display) XCloseDisplay(m_display);
}

long x11_window_pid(Display* display, XWindowId window) {
  Atom type;
  int format;
  unsigned long count, after;
  XFreeLater<unsigned char> data;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data.data) == Success &&
      data.data && count == 1)
    return *reinterpret_cast<long*>(data.data);
  return -1;
}

std::string x11_window_title(Display* display, XWindowId window) {
  Atom type;
  int format;
  unsigned long count, after;
  XFreeLater<unsigned char> data;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data.data) == Success &&
      data.data)
    title.assign(reinterpret_cast<char*>(data.data), count);
  return title;
}

std::vector<XWindowId> x11_stacking(Display* display) {
  ::Window root, parent;
  XFreeLater<::Window> children;
  unsigned int count = 0;
  std::vector<XWindowId> order;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children.data, &count) &&
      children.data)
    order.assign(children.data, children.data + count);
  return order;
}

std::vector<XWindowId> x11_windows_of(Display* display, long pid, const std::string& title) {
  std::vector<XWindowId> found;
  if (pid <= 0) return found;
  for (XWindowId w : x11_stacking(display))
    if (x11_window_pid(display, w) == pid &&
        (title.empty() || x11_window_title(display, w) == title))
      found.push_back(w);
  return found;
}

std::vector<XWindowId> x11_shown_by(Display* display, long pid, const std::string& title) {
  std::vector<XWindowId> found;
  for (XWindowId w : x11_windows_of(display, pid, title)) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable)
      found.push_back(w);
  }
  return found;
}

void x11_ask_to_close(Display* display, XWindowId window) {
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

std::vector<int> x11_icon_widths(Display* display, XWindowId window) {
  std::vector<int> widths;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  XFreeLater<unsigned char> data;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 22,
                         False, XA_CARDINAL, &type, &format, &count, &after,
                         &data.data) != Success ||
      !data.data)
    return widths;
  // Width, height, then that many pixels, for each image.
  auto* values = reinterpret_cast<long*>(data.data);
  for (unsigned long at = 0; at + 2 <= count;) {
    unsigned long width = values[at], height = values[at + 1];
    if (width == 0 || height == 0 || width * height > count - at - 2) break;
    widths.push_back(int(width));
    at += 2 + width * height;
  }
  return widths;
}

}  // namespace orvane::e2e
