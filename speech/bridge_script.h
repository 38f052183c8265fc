#pragma once
// The desktop bridge: the script the main window runs at the start of every
// top-level document, before the page's own scripts. Compiled in from
// speech/bridge/bridge.js with the service domain filled in at configure time.
#include <string_view>

extern const std::string_view desktop_bridge_js;
