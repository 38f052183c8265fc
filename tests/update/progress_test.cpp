/*
 * Pins down how two byte counts become a whole percentage and how both counts and the percentage
 * are put into JSON; a total of 0 gives -1 in either place.
 */
#include "update/progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::update {
namespace {

TEST(Progress, Percent) {
  // Received times 100 does not fit in 64 bits here, yet kMax of kMax has to give 100 and kMax of
  // 1 is capped there.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {1, 200, 1},  // 0.5 rounds away from zero
      {1, 3, 33},      {2, 3, 67},       {3, 3, 100},       {0, 0, -1},   {5, 0, -1},
      {300, 200, 100}, {kMax, 1, 100},   {0, 10, 0},        {1, 1000, 0}, {5, 1000, 1},
      {994, 1000, 99}, {995, 1000, 100}, {kMax, kMax, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(Progress, PayloadIsCompactInMemberOrder) {
  EXPECT_EQ(progress_payload(1, 200).dump(), R"({"received":1,"total":200,"percent":1})");
  EXPECT_EQ(progress_payload(7, 0).dump(), R"({"received":7,"total":0,"percent":-1})");
  // 2^64 - 1 has to print digit for digit, neither negative nor rounded through a double.
  EXPECT_EQ(progress_payload(18446744073709551615u, 18446744073709551615u).dump(),
            R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

}  // namespace
}  // namespace orvane::update
