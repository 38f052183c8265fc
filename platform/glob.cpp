#include "platform/glob.h"

#include <cstddef>

namespace orvane::platform {

namespace {

// Length of the UTF-8 sequence that starts at `i` (1 for a stray byte).
std::size_t code_point_length(std::string_view text, std::size_t i) {
  std::size_t end = i + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - i;
}

}  // namespace

// Iterative matching with one backtrack point: on a mismatch, the most
// recent "*" takes one more code point. Linear in practice, never recursive.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;  // pattern index after the last "*"
  std::size_t star_text = 0;                  // where that "*" run ends in the text
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += code_point_length(text, t);
      continue;
    }
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
      continue;
    }
    if (star == std::string_view::npos) return false;
    star_text += code_point_length(text, star_text);
    t = star_text;
    p = star;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace orvane::platform
