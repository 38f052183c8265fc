// The URL parser on any bytes: the first line is parsed on its own, and the
// rest, when there is a second line, against it as the base. A parsed URL's
// serialisation must parse again to the same serialisation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view first = text.substr(0, text.find('\n'));
  auto base = orvane::url::parse(first);
  if (base) {
    const std::string href = base->href();
    auto again = orvane::url::parse(href);
    if (!again || again->href() != href) std::abort();
    (void)base->origin();
    (void)base->host();
    (void)base->pathname();
  }
  if (first.size() < text.size()) {
    std::string_view rest = text.substr(first.size() + 1);
    auto relative = orvane::url::parse(rest, base ? &base.value() : nullptr);
    if (relative) (void)relative->href();
  }
  return 0;
}
