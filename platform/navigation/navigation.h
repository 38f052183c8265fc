#pragma once
// What a window does with a request to go somewhere: load it in the window,
// hand it to the desktop's default handler, or refuse it. Decided on the
// parsed address and on whether the user asked for it, never on text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// What the window shows when the request comes: nothing yet (the engine's
// first, empty document), or a document of its own.
enum class ViewContent { Empty, Document };

// `target` is null when the address does not parse.
NavigationAction decide_navigation(RequestKind kind, const url::Url* target, UserGesture gesture,
                                   ViewContent shown);

// The mail address the desktop's mail program is given for `target` (a
// mailto: address): the recipients and only the to, cc, bcc, subject and
// body fields, as the page wrote them. Fields such as "attach" would have
// the mail program pick up local files, so they never pass.
std::string mail_address_for_desktop(const url::Url& target);

// The longest address handed to the desktop. Far beyond any address a
// person follows, and below the system's limit on one argument (an address
// over it would only fail to start the desktop's handler); a longer one is
// refused.
inline constexpr std::size_t kMaxDesktopAddressBytes = std::size_t{32} << 10;

// `address` as a log line quotes it: whole up to kLoggedAddressBytes, else
// its start (cut between characters), "..." and its length in bytes.
inline constexpr std::size_t kLoggedAddressBytes = 200;
std::string address_for_log(std::string_view address);

// The site a window has gone to away from its own pages, as a bar names
// it: the host of a web document the application does not count as its own
// (`own_page`). Nullopt on the window's own pages, and on documents that
// are no site (about:, data:, blob:).
std::optional<std::string> site_away_from_own_pages(const url::Url& top, bool own_page);

// One user action hands at most one address to the desktop: a click whose
// handler opens windows in a loop must not start a program per window.
// Each real press of a mouse button or key the window sees allows one
// hand-over; without a fresh one, further requests are refused.
class HandOverGate {
 public:
  void note_user_input() { m_allowed = true; }
  // Whether a hand-over may happen now; if so, it uses up the allowance.
  bool pass() { return std::exchange(m_allowed, false); }

 private:
  bool m_allowed = false;
};

}  // namespace orvane::platform
