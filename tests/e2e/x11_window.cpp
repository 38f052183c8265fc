#include "tests/e2e/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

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

  Atom type;
  int format;
  unsigned long count, after;
  {
    XFreeLater<unsigned char> data;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096,
                           False, utf8, &type, &format, &count, &after, &data.data) == Success &&
        data.data)
      facts.title.assign(reinterpret_cast<char*>(data.data), count);
  }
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

}  // namespace orvane::e2e
