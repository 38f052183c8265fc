#include "speech/rate.h"

#include <algorithm>
#include <cmath>

namespace orvane::speech {

std::int32_t engine_rate(float rate) {
  // A NaN would pass the clamp unchanged and has no offset to give.
  if (std::isnan(rate)) return 0;
  const float limited = std::clamp(rate, 0.1f, 2.0f);
  const float offset = (limited - 1.0f) * 100.0f;
  // std::round rounds halves away from zero. The offset lies in -90..100, so
  // the cast always fits.
  return static_cast<std::int32_t>(std::round(offset));
}

std::string engine_rate_text(float rate) { return std::to_string(engine_rate(rate)); }

}  // namespace orvane::speech
