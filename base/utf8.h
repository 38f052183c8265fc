#pragma once
// The UTF-8 codec (https://encoding.spec.whatwg.org/#utf-8).
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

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

// `bytes` with each ill-formed sequence replaced by U+FFFD, as decoding and
// encoding again would give, without a code point string in between: text
// from outside (a page's string, a file name) may be tens of megabytes.
std::string utf8_replace_ill_formed(std::string_view bytes);

}  // namespace orvane
