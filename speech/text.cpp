/*
 * Walks UTF-8 text one decoded unit at a time to count it, cut it or test it for blanks. Each loop
 * steps by the length the decoder reports, so a cut falls between characters, and the loops end
 * only because that length is never zero.
 */
#include "speech/text.h"

#include "base/utf8.h"

namespace orvane::speech {

namespace {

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

std::size_t code_point_count(std::string_view utf8, std::size_t limit) {
  std::size_t count = 0;
  // Stopping at `limit` bounds the work: with a limit of 36, a tag is known to exceed 35 without
  // reading the rest.
  for (std::size_t at = 0; count < limit && at < utf8.size(); ++count) {
    at += utf8_decode_one(utf8, at).length;
  }
  return count;
}

std::string first_code_points_without_nul(std::string_view utf8, std::size_t limit) {
  std::string kept;
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < limit && at < utf8.size();) {
    const std::size_t length = utf8_decode_one(utf8, at).length;
    // A NUL moves `at` but not `taken`: with limit 2, "a", NUL, "b", "c" gives "ab".
    if (utf8[at] != '\0') {
      kept.append(utf8, at, length);
      ++taken;
    }
    at += length;
  }
  return kept;
}

bool is_only_white_space(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    // An ill-formed sequence decodes to U+FFFD, which is no white space.
    const Utf8Unit unit = utf8_decode_one(utf8, at);
    if (!has_white_space_property(unit.value)) return false;
    at += unit.length;
  }
  return true;
}

}  // namespace orvane::speech
