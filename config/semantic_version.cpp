/*
 * Splits a version from the right: build metadata, then pre-release, then the three numbers. Each
 * step cuts its part off the text, so the next sees only what remains.
 */
#include "config/semantic_version.h"

#include <cctype>
#include <charconv>

namespace orvane::config {

namespace {

Result<std::uint64_t> numeric_part(std::string_view part) {
  if (part.empty()) return fail("empty version number");
  // A lone "0" passes, while "01" is refused.
  if (part.size() > 1 && part.front() == '0') return fail("leading zero in version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first character that is no digit, so "1x" is caught by the end check,
  // and a number too large for 64 bits by the error code.
  if (ec != std::errc() || end != part.data() + part.size()) return fail("invalid version number");
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Catches empty pieces, as in "a..b" or "a.".
    if (id.empty()) return false;
    for (char c : id)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The plus goes first because metadata may hold a dash: "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build_metadata = text.substr(plus + 1);
    if (!valid_identifiers(version.build_metadata)) return fail("invalid build metadata");
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(version.pre_release)) return fail("invalid pre-release");
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail("expected MAJOR.MINOR.PATCH");
    *parts[i] = ORVANE_TRY(numeric_part(text.substr(0, dot)));
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return version;
}

}  // namespace orvane::config
