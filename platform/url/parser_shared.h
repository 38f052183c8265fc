#pragma once
// Pieces of the basic URL parser that the URL pattern canonicalisation runs
// as well, kept here so the two cannot drift apart. Not part of the API.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/code_points.h"

namespace orvane::url::detail {

// https://url.spec.whatwg.org/#special-scheme
inline constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

// The parser holds its path buffer as code points, the pattern
// canonicalisation as percent-encoded bytes; both ask the same questions.
template <class CharT>
bool equals_ascii_case_insensitive(std::basic_string_view<CharT> a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto unit = static_cast<std::make_unsigned_t<CharT>>(a[i]);
    if (ascii_lower(unit) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

template <class CharT>
bool is_single_dot_segment_of(std::basic_string_view<CharT> s) {
  return (s.size() == 1 && s[0] == CharT('.')) || equals_ascii_case_insensitive(s, "%2e");
}

template <class CharT>
bool is_double_dot_segment_of(std::basic_string_view<CharT> s) {
  return (s.size() == 2 && s[0] == CharT('.') && s[1] == CharT('.')) ||
         equals_ascii_case_insensitive(s, ".%2e") || equals_ascii_case_insensitive(s, "%2e.") ||
         equals_ascii_case_insensitive(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#single-dot-path-segment
inline bool is_single_dot_segment(std::string_view s) { return is_single_dot_segment_of(s); }
inline bool is_single_dot_segment(std::u32string_view s) { return is_single_dot_segment_of(s); }

// https://url.spec.whatwg.org/#double-dot-path-segment
inline bool is_double_dot_segment(std::string_view s) { return is_double_dot_segment_of(s); }
inline bool is_double_dot_segment(std::u32string_view s) { return is_double_dot_segment_of(s); }

// The port state's reading of its buffer of ASCII digits: nothing when the
// number does not fit in 16 bits. Stopping at the first digit past 65535
// keeps the running value from overflowing on long inputs.
inline std::optional<std::uint16_t> port_from_digits(std::u32string_view digits) {
  std::uint32_t port = 0;
  for (char32_t digit : digits) {
    port = port * 10 + static_cast<std::uint32_t>(digit - U'0');
    if (port > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace orvane::url::detail
