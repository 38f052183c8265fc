#include "speech/text.h"

#include <cstdint>
#include <optional>

namespace orvane::speech {

namespace {

struct Decoded {
  std::optional<char32_t> code_point;  // empty for an ill-formed subpart
  std::size_t length;                  // bytes taken, at least 1
};

// Decodes the character that starts at `at` (which must be inside `text`).
// The byte ranges are those of the well-formed UTF-8 table in The Unicode
// Standard, section 3.9 (Table 3-7): overlong forms, surrogates and values
// above U+10FFFF are ill-formed. An ill-formed sequence is cut at its
// maximal subpart, the longest prefix that could still have begun a
// well-formed sequence.
// https://www.unicode.org/versions/Unicode15.0.0/ch03.pdf (section 3.9)
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  std::size_t length;
  char32_t value;
  std::uint8_t second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {std::nullopt, i};
    const std::uint8_t next = byte(i);
    const std::uint8_t low = i == 1 ? second_low : 0x80;
    const std::uint8_t high = i == 1 ? second_high : 0xBF;
    if (next < low || next > high) return {std::nullopt, i};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// The code points with the White_Space property in the Unicode Character
// Database (PropList.txt).
// https://www.unicode.org/Public/UCD/latest/ucd/PropList.txt
bool has_white_space_property(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string first_code_points(std::string_view utf8, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < limit && at < utf8.size(); ++taken) {
    at += decode_at(utf8, at).length;
  }
  return std::string(utf8.substr(0, at));
}

bool is_only_white_space(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const Decoded d = decode_at(utf8, at);
    if (!d.code_point || !has_white_space_property(*d.code_point)) return false;
    at += d.length;
  }
  return true;
}

}  // namespace orvane::speech
