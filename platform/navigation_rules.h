#pragma once
// What a window does with a request to go somewhere: load it in the window,
// hand it to the desktop's default handler, or refuse it. Decided on the
// parsed address and on whether the user asked for it, never on text.
#include <string_view>

#include "platform/url/url.h"

namespace orvane::platform {

enum class RequestKind {
  Navigation,  // the window's own frames are to show the address
  NewWindow,   // target=_blank, window.open, "Open Link in New Window"
};

enum class UserGesture { No, Yes };

enum class NavigationAction {
  Load,      // the engine goes on as it would (and applies its own barriers)
  HandOver,  // to the desktop's handler; the window stays where it is
  Refuse,    // nothing happens; the window stays where it is
};

// `target` is null when the address does not parse.
NavigationAction decide_navigation(RequestKind kind, const url::Url* target, UserGesture gesture);

}  // namespace orvane::platform
