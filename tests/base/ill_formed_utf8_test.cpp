#include "base/utf8.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(IllFormedUtf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"/tmp/orvane-update/a.deb", "/tmp/orvane-update/a.deb"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"a\xC3", "a" + R},
      {"\xC3(", R + "("},
      {"\xC0\x80", R + R},                  // overlong lead bytes are never valid
      {"\xE0\x80\x80", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF0\x9F\x98x", R + "x"},           // truncated four-byte sequence: one U+FFFD
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_replace_ill_formed(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace orvane
