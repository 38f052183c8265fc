#pragma once
// The engine's speed option. Pages speak in speed factors (1 is normal, 2 is
// twice as fast); the engine wants a signed percentage offset from normal.
#include <cstdint>
#include <string>

namespace orvane::speech {

// The offset for `rate`, worked out in single precision as pages hand rates
// over as 32-bit floats: the factor is held to 0.1..2.0 first, so the offset
// always lies in -90..100. A rate that is not a number gives 0.
std::int32_t engine_rate(float rate);

// engine_rate() as the decimal text the engine takes on its command line.
std::string engine_rate_text(float rate);

}  // namespace orvane::speech
