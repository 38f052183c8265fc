#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

// The first and last scalar value of each encoded length, and the values
// beside the surrogate block, in both directions.
TEST(Utf8, EncodesAndDecodesEachLengthAtItsBoundaries) {
  const struct {
    char32_t value;
    std::string bytes;
  } cases[] = {
      {0x0000, std::string("\0", 1)}, {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},           {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},       {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},       {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},       {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string encoded;
    append_utf8(encoded, c.value);
    EXPECT_EQ(encoded, c.bytes) << std::hex << "U+" << unsigned(c.value);
    const Utf8Unit unit = utf8_decode_one(c.bytes + "z", 0);
    EXPECT_EQ(unit.value, c.value) << std::hex << "U+" << unsigned(c.value);
    EXPECT_EQ(unit.length, c.bytes.size()) << std::hex << "U+" << unsigned(c.value);
  }
}

// Each maximal subpart of an ill-formed sequence is one U+FFFD, and the byte
// that ends it is read again as the start of what follows.
TEST(Utf8, DecodesEachIllFormedSubpartToOneReplacementCharacter) {
  constexpr char32_t R = kReplacementCharacter;
  const struct {
    const char* name;
    std::string bytes;
    std::u32string expected;
  } cases[] = {
      {"never a lead byte", "\xC0\x80", {R, R}},
      {"beyond every lead",
       "a\xFF"
       "b",
       {U'a', R, U'b'}},
      {"stray continuation", "\x80", {R}},
      {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"cut short at the end", "\xF0\x9F\x98", {R}},
      {"cut short by a new character",
       "\xE4\xB8"
       "a",
       {R, U'a'}},
      {"cut short by a new sequence", "\xE4\xC3\xA9", {R, U'\u00E9'}},
      {"well-formed around it", "\xC3\xA9\xFE\xF0\x9F\x98\x80", {U'\u00E9', R, U'\U0001F600'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_decode_without_bom(c.bytes), c.expected) << c.name;
    // What comes back encodes to well-formed UTF-8 of the same characters.
    EXPECT_EQ(utf8_decode_without_bom(utf8_encode(c.expected)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace orvane
