#include "platform/navigation/navigation.h"

#include <array>
#include <string>

#include "base/code_points.h"
#include "platform/app.h"
#include "platform/url/percent_encoding.h"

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

NavigationAction decide_navigation(RequestKind kind, const url::Url* target, UserGesture gesture,
                                   ViewContent shown) {
  if (!target) return NavigationAction::Refuse;
  if (kind == RequestKind::NewWindow) {
    // The window never opens another view; what a user asked to see
    // elsewhere goes to the desktop, and pop-ups nobody asked for are dropped.
    if (gesture == UserGesture::Yes && belongs_to_desktop(*target))
      return NavigationAction::HandOver;
    return NavigationAction::Refuse;
  }
  // about: pages are blank or the engine's own; once the window shows a
  // document, a page's script must not swap it for one. The engine asks
  // about frames too, without saying which frame: about:srcdoc is only ever
  // a frame's document, so it passes. A frame sent to about:blank keeps
  // the empty document it started with.
  if (target->scheme() == "about" && target->pathname() != "srcdoc" &&
      shown == ViewContent::Document)
    return NavigationAction::Refuse;
  if (shown_in_window(*target)) return NavigationAction::Load;
  // A mail link replaces nothing: the desktop's mail program takes it, but
  // only when the user followed it, so a page cannot start one at will.
  if (target->scheme() == "mailto" && gesture == UserGesture::Yes)
    return NavigationAction::HandOver;
  // file:, schemes of other programs, and everything the view cannot show.
  return NavigationAction::Refuse;
}

std::optional<std::string> site_away_from_own_pages(const url::Url& top, bool own_page) {
  if (own_page || !is_web(top) || top.hostname().empty()) return std::nullopt;
  return top.hostname();
}

namespace {

// A field name percent-decoded and in lower case, for comparison only.
std::string field_name(std::string_view raw) {
  std::string name = url::percent_decode(raw);
  for (char& c : name) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return name;
}

bool is_mail_field(const std::string& name) {
  static constexpr std::array<std::string_view, 5> kFields = {"to", "cc", "bcc", "subject",
                                                               "body"};
  for (auto field : kFields)
    if (name == field) return true;
  return false;
}

}  // namespace

std::string mail_address_for_desktop(const url::Url& target) {
  std::string address = "mailto:" + target.pathname();
  if (!target.query()) return address;
  std::string_view query = *target.query();
  char separator = '?';
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (!is_mail_field(field_name(pair.substr(0, equals)))) continue;
    address += separator;
    address += pair;
    separator = '&';
  }
  return address;
}

std::string address_for_log(std::string_view address) {
  if (address.size() <= kLoggedAddressBytes) return std::string(address);
  std::size_t cut = kLoggedAddressBytes;
  while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) --cut;
  return std::string(address.substr(0, cut)) + "... (" + std::to_string(address.size()) + " bytes)";
}

}  // namespace orvane::platform
