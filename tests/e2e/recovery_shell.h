#pragma once
// The real shell (its build context, command table and setup hook) with
// the panel address pointing at a stand-in server on 127.0.0.1, for the
// recovery tests, and what they read back from the window.
#include <chrono>
#include <string>

#include "platform/app.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/recovery_support.h"

namespace orvane::e2e {

// The stand-in panel: its port, the window's panel address on it, and the
// server, which is not running until a test starts it.
int panel_port();
const std::string& panel_address();
PanelServer& panel_server();
// A scratch folder of this run.
const std::string& scratch_dir();

// A window of the shell's own settings, on `address`, under another label.
platform::Window& window_on(const std::string& label, const std::string& address);
void close_window(platform::Window& window);
std::string uri_of(platform::Window& window);

// The error page's state as the page itself shows it; null when the page is
// not the error page.
Json error_page(platform::Window& window);
bool shows_error(platform::Window& window, const std::string& failure,
                 std::chrono::milliseconds timeout = 15s);
// Whether the stand-in panel's document is loaded and its script ran.
bool shows_panel(platform::Window& window, std::chrono::milliseconds timeout = 15s);

}  // namespace orvane::e2e
