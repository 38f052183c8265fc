#pragma once
#include <string_view>

#include "platform/app.h"

namespace orvane::shell {

// The two constants the setup hook is registered with.
struct SetupCapture {
  std::string_view panel_address;
  std::string_view window_title;
};

// Registers the pending-download slot, chooses the page and opens the window
// "main" with the desktop bridge. An invalid web address is fatal.
platform::SetupHook make_setup_hook(SetupCapture capture);

// The settings of the window "main" for `page`.
platform::WindowConfig main_window_config(platform::Page page, std::string_view title);

}  // namespace orvane::shell
