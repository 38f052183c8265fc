/*
 * Reads the decimal number after the last "_TIME" in a startup id, and gives nothing unless digits
 * fill the rest.
 */
#include "platform/startup/startup_id.h"

#include <charconv>

namespace orvane::platform {

std::optional<std::uint32_t> startup_time(std::string_view id) {
  constexpr std::string_view kMark = "_TIME";
  size_t at = id.rfind(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = id.substr(at + kMark.size());
  if (digits.empty()) return std::nullopt;
  std::uint32_t time = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // The first test catches numbers past 32 bits, the second trailing text as in "_TIME12x".
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return time;
}

}  // namespace orvane::platform
