#pragma once
// The test HTTP server (download_server.py) as a child process on
// 127.0.0.1, and real pointer input through xdotool.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/app.h"

typedef struct _GtkWidget GtkWidget;

namespace orvane::e2e {

class LocalServer {
 public:
  LocalServer();  // waits until it listens; fails the test if it does not
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // "http://127.0.0.1:<port>" + path
  std::string url(std::string_view path) const;

 private:
  pid_t m_pid = -1;
  std::string m_folder;
  int m_port = 0;
};

// Moves the pointer to the centre of the first element matching `selector`
// in the window's page and clicks `button` there, as a user would.
void click_element(platform::Window& window, std::string_view selector, int button = 1);
// Clicks the screen point (x, y) of the toplevel window `toplevel`.
void click_at(GtkWidget* toplevel, int x, int y, int button = 1);

// The item labelled `label` (mnemonics ignored) in an open popup menu,
// such as the view's context menu; null when none is shown.
GtkWidget* context_menu_item(std::string_view label);
// Clicks the middle of a shown widget (a menu item, a button).
void click_widget(GtkWidget* item);

}  // namespace orvane::e2e
