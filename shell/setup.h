#pragma once
#include <string_view>

#include "platform/app.h"

namespace orvane::shell {

// The constants the setup hook is registered with.
struct SetupCapture {
  std::string_view panel_address;
  std::string_view window_title;
  // The release key of signed updates; empty: none.
  std::string_view update_public_key;
};

// Registers the pending-download slot (with the release key, whose
// malformation is fatal), starts removing stale staged installers in the
// background, chooses the page and opens the window "main" with the desktop
// bridge. An invalid web address is fatal.
platform::SetupHook make_setup_hook(SetupCapture capture);

// The settings of the window "main" for `page`.
platform::WindowConfig main_window_config(platform::Page page, std::string_view title);

}  // namespace orvane::shell
