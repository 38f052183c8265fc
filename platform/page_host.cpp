/*
 * Reads the host out of a web address for display, and recognises loopback hosts by their spelling
 * alone, with no name lookup.
 */
#include "platform/page_host.h"

#include "platform/url/url.h"

namespace orvane::platform {

std::string page_host(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return {};
  const std::string& scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https") return {};
  return parsed->hostname();
}

bool is_loopback_host(std::string_view host) {
  constexpr std::string_view kLocalhost = "localhost";
  constexpr std::string_view kSubLocalhost = ".localhost";
  if (host == kLocalhost || host == "[::1]") return true;
  // The size test keeps out a bare ".localhost", which has no name before the dot.
  if (host.size() > kSubLocalhost.size() && host.ends_with(kSubLocalhost)) return true;
  // A parsed host is already in dotted-decimal form when it is IPv4.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace orvane::platform
