#include "platform/recovery/retry_schedule.h"

#include <algorithm>

namespace orvane::platform {

RetrySchedule::RetrySchedule(Delay first, Delay ceiling)
    : m_first(first), m_ceiling(std::max(first, ceiling)) {}

RetrySchedule::Delay RetrySchedule::next() {
  // Doubling stops at the ceiling before it could overflow.
  Delay delay = m_first;
  for (int i = 0; i < m_attempts && delay < m_ceiling; ++i) delay *= 2;
  ++m_attempts;
  return std::min(delay, m_ceiling);
}

}  // namespace orvane::platform
