/*
 * Checks that a rate factor becomes its offset from 1.0 times 100, rounded and held between -90
 * and 100; one test compares the printed text for chosen factors, the other sweeps a range for the
 * bounds alone.
 */
#include "speech/rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::speech {
namespace {

struct RateCase {
  const char* name;
  float rate;
  const char* expected;
};

TEST(EngineRate, FollowsTheSinglePrecisionTable) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  // 1.125 gives exactly 12.5 and so "13". Not a number compares false with both bounds, so
  // clamping alone would not settle it; the table expects the normal rate, "0".
  const RateCase cases[] = {
      {"normal", 1.0f, "0"},
      {"half", 0.5f, "-50"},
      {"double", 2.0f, "100"},
      {"above the top", 5.0f, "100"},
      {"zero", 0.0f, "-90"},
      {"negative", -1.0f, "-90"},
      {"bottom of the range", 0.1f, "-90"},
      {"just above the bottom", 0.105f, "-90"},
      {"half up, away from zero", 1.125f, "13"},
      {"half down, away from zero", 0.875f, "-13"},
      // 1.005f is just below 1.005, so the product falls just below 0.5.
      {"single-precision product under a half", 1.005f, "0"},
      // Rounds to negative zero, which must not print as "-0".
      {"small negative offset", 0.995f, "0"},
      {"one and a half", 1.5f, "50"},
      {"not a number", std::nanf(""), "0"},
      {"infinity", kInf, "100"},
      {"minus infinity", -kInf, "-90"},
      {"largest float", kMax, "100"},
      {"lowest float", -kMax, "-90"},
      {"smallest positive float", std::numeric_limits<float>::denorm_min(), "-90"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_rate_text(c.rate), c.expected) << c.name << " (" << c.rate << ")";
  }
}

TEST(EngineRate, StaysWithinTheEngineRangeAcrossFactors) {
  // Starts and ends outside the range, so both limits are crossed; the added steps gather rounding
  // error, which is harmless when only bounds are checked.
  for (float rate = -3.0f; rate <= 3.0f; rate += 0.001f) {
    const auto r = engine_rate(rate);
    ASSERT_GE(r, -90) << rate;
    ASSERT_LE(r, 100) << rate;
  }
}

}  // namespace
}  // namespace orvane::speech
