#include "update/progress.h"

#include <algorithm>
#include <cmath>

namespace orvane::update {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  // std::round rounds halves away from zero; the cap also keeps a received
  // count far above the total inside the int32 range.
  return static_cast<std::int32_t>(std::min(std::round(percent), 100.0));
}

platform::Json progress_payload(std::uint64_t received, std::uint64_t total) {
  platform::Json payload = platform::Json::object();
  payload["received"] = received;
  payload["total"] = total;
  payload["percent"] = progress_percent(received, total);
  return payload;
}

}  // namespace orvane::update
