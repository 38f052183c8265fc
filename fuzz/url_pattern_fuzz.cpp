// The URL-pattern compiler and matcher: the first line is a constructor
// string, each later line an input matched against the compiled pattern,
// both as a string and as a parsed URL (which must agree).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane::url::UrlPattern;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view first = text.substr(0, text.find('\n'));
  (void)UrlPattern::parse_constructor_string(first);
  auto pattern = UrlPattern::compile(first);
  if (!pattern) pattern = UrlPattern::compile(first, std::string_view("https://a.example/"));
  if (!pattern) return 0;
  std::size_t at = first.size();
  while (at < text.size()) {
    std::size_t end = text.find('\n', at + 1);
    if (end == std::string_view::npos) end = text.size();
    std::string_view input = text.substr(at + 1, end - at - 1);
    at = end;
    auto by_string = pattern->exec(input);
    auto url = orvane::url::parse(input);
    if (url && pattern->matches(*url) != by_string.has_value()) std::abort();
  }
  return 0;
}
