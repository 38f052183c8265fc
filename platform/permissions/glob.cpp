#include "platform/permissions/glob.h"

#include <cstddef>

#include "base/utf8.h"

namespace orvane::platform {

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
      t += utf8_decode_one(text, t).length;
      continue;
    }
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
      continue;
    }
    if (star == std::string_view::npos) return false;
    star_text += utf8_decode_one(text, star_text).length;
    t = star_text;
    p = star;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace orvane::platform
