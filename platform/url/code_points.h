#pragma once
// Code point classes and the UTF-8 codec that the URL algorithms are written
// in terms of (https://infra.spec.whatwg.org/#code-points,
// https://encoding.spec.whatwg.org/#utf-8).
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::url {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char32_t c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii(char32_t c) { return c <= 0x7F; }
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == ' '; }
constexpr bool is_ascii_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }
constexpr char32_t ascii_lower(char32_t c) { return is_ascii_upper_alpha(c) ? c + 0x20 : c; }

// Value of an ASCII hex digit; callers check is_ascii_hex_digit first.
constexpr int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a') + 10;
}

// One step of https://encoding.spec.whatwg.org/#utf-8-decoder: the scalar
// value that starts at `at` (which must lie inside `bytes`) and how many bytes
// it takes, at least 1. An ill-formed sequence gives U+FFFD over its maximal
// subpart, the longest prefix that could still have begun a well-formed
// sequence; the byte that breaks it starts the next step.
struct Utf8Unit {
  char32_t value;
  std::size_t length;
};
Utf8Unit utf8_decode_one(std::string_view bytes, std::size_t at);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom: every
// ill-formed sequence becomes U+FFFD, so the result is a scalar value string.
std::u32string utf8_decode_without_bom(std::string_view bytes);

// https://encoding.spec.whatwg.org/#utf-8-encode for one scalar value.
void append_utf8(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view code_points);

}  // namespace orvane::url
