#include "speech/rate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::speech {

namespace {

// Saturating float-to-int32 conversion: out-of-range values stick to the
// limits and a NaN becomes 0, where a plain cast would be undefined.
std::int32_t saturate_to_int32(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exactly representable in float; every float below it fits.
  constexpr float kTwoTo31 = 2147483648.0f;
  if (value >= kTwoTo31) return std::numeric_limits<std::int32_t>::max();
  if (value < -kTwoTo31) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t engine_rate(float rate) {
  // A NaN passes both comparisons unchanged and is turned into 0 below.
  const float limited = std::clamp(rate, 0.1f, 2.0f);
  const float offset = (limited - 1.0f) * 100.0f;
  // std::round rounds halves away from zero.
  const std::int32_t whole = saturate_to_int32(std::round(offset));
  return std::clamp<std::int32_t>(whole, -100, 100);
}

std::string engine_rate_text(float rate) { return std::to_string(engine_rate(rate)); }

}  // namespace orvane::speech
