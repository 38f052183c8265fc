#include "platform/permissions/glob.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool expected;
};

void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << '`' << c.pattern << "` vs `" << c.text << '`';
}

class Glob : public testing::TestWithParam<GlobCase> {};

TEST_P(Glob, MatchesWholeLabel) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(orvane::platform::glob_matches(c.pattern, c.text), c.expected)
      << "pattern `" << c.pattern << "`, text `" << c.text << "`";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Glob,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                    GlobCase{"main", "main2", false}, GlobCase{"main", "mai", false},
                    GlobCase{"main", "", false}, GlobCase{"", "", true}, GlobCase{"", "x", false},
                    GlobCase{"*", "", true}, GlobCase{"*", "any label", true},
                    GlobCase{"m*", "main", true}, GlobCase{"*n", "main", true},
                    GlobCase{"*n", "mainx", false}, GlobCase{"m?in", "main", true},
                    GlobCase{"m?in", "min", false}, GlobCase{"m?in", "maain", false},
                    // "?" is one code point, also a two-byte one.
                    GlobCase{"?", "\xC3\xA9", true}, GlobCase{"??", "\xC3\xA9", false},
                    // An ill-formed byte is one character, as the UTF-8 decoder reads it.
                    GlobCase{"??", "\x80\x80", true}, GlobCase{"?", "\xE0\x80", false},
                    GlobCase{"a*b*c", "aXbYc", true}, GlobCase{"a*b*c", "aXbY", false},
                    GlobCase{"*a*", "banana", true}, GlobCase{"*ana", "banana", true},
                    GlobCase{"**", "x", true},
                    // No character classes: brackets are literal.
                    GlobCase{"ma[in]", "main", false}, GlobCase{"ma[in]", "ma[in]", true}));

}  // namespace
