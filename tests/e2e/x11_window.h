#pragma once
// What the X server holds for a window: these are the window system's view,
// not the toolkit's memory of what it was asked.
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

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

}  // namespace orvane::e2e
