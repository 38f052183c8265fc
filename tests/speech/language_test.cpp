/*
 * Checks that a language tag is cut at its first hyphen or underscore, whichever comes first:
 * "pt_BR-x" gives "pt", and a leading separator leaves an empty string.
 */
#include "speech/language.h"

#include <gtest/gtest.h>

namespace orvane::speech {
namespace {

TEST(EngineLanguage, KeepsThePartBeforeTheFirstSeparator) {
  const struct {
    const char* tag;
    const char* expected;
  } cases[] = {
      {"fa-IR", "fa"},      {"en_US", "en"}, {"de", "de"},         {"", ""},
      {"-x", ""},           {"_x", ""},      {"zh-Hant-TW", "zh"}, {"pt_BR-x", "pt"},
      {"sr-Latn_RS", "sr"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_language(c.tag), c.expected) << c.tag;
}

}  // namespace
}  // namespace orvane::speech
