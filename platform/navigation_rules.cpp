#include "platform/navigation_rules.h"

#include "platform/app.h"

namespace orvane::platform {

namespace {

bool is_web(const url::Url& target) {
  return target.scheme() == "http" || target.scheme() == "https";
}

// Addresses the desktop has a better home for than this window.
bool belongs_to_desktop(const url::Url& target) {
  return is_web(target) || target.scheme() == "mailto";
}

// Schemes the view itself shows. The engine keeps its own rules for each
// (a remote page never reaches the local scheme; top-level data: pages are
// its call); blob: and data: must pass so that downloads of script-built
// content can start.
bool shown_in_window(const url::Url& target) {
  const std::string& scheme = target.scheme();
  return is_web(target) || scheme == kLocalScheme || scheme == "about" || scheme == "data" ||
         scheme == "blob";
}

}  // namespace

NavigationAction decide_navigation(RequestKind kind, const url::Url* target, UserGesture gesture) {
  if (!target) return NavigationAction::Refuse;
  if (kind == RequestKind::NewWindow) {
    // The window never opens another view; what a user asked to see
    // elsewhere goes to the desktop, and pop-ups nobody asked for are dropped.
    if (gesture == UserGesture::Yes && belongs_to_desktop(*target))
      return NavigationAction::HandOver;
    return NavigationAction::Refuse;
  }
  if (shown_in_window(*target)) return NavigationAction::Load;
  // A mail link replaces nothing: the desktop's mail program takes it, but
  // only when the user followed it, so a page cannot start one at will.
  if (target->scheme() == "mailto" && gesture == UserGesture::Yes)
    return NavigationAction::HandOver;
  // file:, schemes of other programs, and everything the view cannot show.
  return NavigationAction::Refuse;
}

}  // namespace orvane::platform
