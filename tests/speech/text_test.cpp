/*
 * Checks the two text helpers on raw UTF-8 bytes: one keeps the first characters up to a limit,
 * the other tells whether a text holds nothing but white space. Inputs are spelled as byte escapes
 * so that ill-formed sequences can be given too. Both helpers must accept such bytes, and the cut
 * hands them back unchanged.
 */
#include "speech/text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/repeat.h"

namespace orvane::speech {
namespace {

using orvane::testing::repeat;

TEST(FirstCodePoints, CountsAstralCharactersAsOne) {
  const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, four bytes, two UTF-16 units
  // 450 characters are 1800 bytes and the cut keeps 1600; counting UTF-16 units would keep only
  // 200 characters.
  const std::string cut = first_code_points_without_nul(repeat(grinning, 450), 400);
  EXPECT_EQ(cut, repeat(grinning, 400));
}

// The literal is split before the last letter because a hex escape takes in every hex digit after
// it, and b is one.
TEST(FirstCodePoints, CutsBetweenCharactersOfMixedWidth) {
  // a (1 byte), é (2), 中 (3), 😀 (4), then b.
  const std::string text =
      "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"
      "b";
  EXPECT_EQ(first_code_points_without_nul(text, 0), "");
  EXPECT_EQ(first_code_points_without_nul(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_code_points_without_nul(text, 3), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(first_code_points_without_nul(text, 4), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(first_code_points_without_nul(text, 5), text);
  EXPECT_EQ(first_code_points_without_nul(text, 400), text);
}

TEST(FirstCodePoints, TreatsEachIllFormedSubpartAsOneCharacter) {
  const struct {
    const char* name;
    std::string text;
    // Counts characters, with each ill-formed subpart as one: "ab" and the cut-off F0 9F make
    // three.
    std::size_t limit;
    std::string expected;
  } cases[] = {
      // A truncated four-byte sequence is one subpart, kept whole.
      {"truncated at the end", "ab\xF0\x9F", 3, "ab\xF0\x9F"},
      // E0 80 is overlong: E0 alone is the subpart, then the stray 80.
      {"overlong lead", "\xE0\x80z", 1, "\xE0"},
      {"overlong lead, second unit", "\xE0\x80z", 2, "\xE0\x80"},
      // ED A0 would start a surrogate.
      {"surrogate", "\xED\xA0\x80z", 1, "\xED"},
      {"stray continuation bytes", "\x80\x80x", 2, "\x80\x80"},
      // A lead followed by a new character ends before that character.
      {"interrupted sequence",
       "\xE4\xB8"
       "a",
       1, "\xE4\xB8"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 1, "\xF4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_code_points_without_nul(c.text, c.limit), c.expected) << c.name;
}

TEST(IsOnlyWhiteSpace, KnowsEveryWhiteSpaceCodePoint) {
  const char* white[] = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80",
  };
  for (const char* w : white) EXPECT_TRUE(is_only_white_space(w)) << ::testing::PrintToString(w);
  // Joined together, the entries also check that the scan steps rightly over characters of one,
  // two and three bytes in a row.
  std::string all;
  for (const char* w : white) all += w;
  EXPECT_TRUE(is_only_white_space(all));
  EXPECT_TRUE(is_only_white_space(""));
}

// The NUL entry is built with an explicit length, since a plain literal would end at the zero byte
// and become the empty text, which does count as white space. C2 alone is the first byte of a
// no-break space and must not pass for one.
TEST(IsOnlyWhiteSpace, RejectsLookAlikesAndText) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"zero width space", "\xE2\x80\x8B"},
      {"mongolian vowel separator", "\xE1\xA0\x8E"},
      {"byte order mark", "\xEF\xBB\xBF"},
      {"information separator", "\x1F"},
      {"NUL", std::string(1, '\0')},
      {"a word among blanks", " \xE3\x80\x80 x \t"},
      {"ill-formed byte among blanks", "  \xC2  "},
      {"no-break space cut short", "\xC2"},
  };
  for (const auto& c : cases) EXPECT_FALSE(is_only_white_space(c.text)) << c.name;
}

}  // namespace
}  // namespace orvane::speech
