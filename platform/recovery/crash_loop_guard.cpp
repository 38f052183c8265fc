#include "platform/recovery/crash_loop_guard.h"

#include <algorithm>

namespace orvane::platform {

CrashLoopGuard::CrashLoopGuard(int limit, Clock::duration window)
    : m_limit(std::max(limit, 1)), m_window(window) {}

bool CrashLoopGuard::record(Clock::time_point now) {
  while (!m_recent.empty() && now - m_recent.front() >= m_window) m_recent.pop_front();
  m_recent.push_back(now);
  return int(m_recent.size()) >= m_limit;
}

}  // namespace orvane::platform
