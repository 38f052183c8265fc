#pragma once
// Tells a web process that keeps dying from one that died once: the window
// reloads after an engine failure, but not when the failures come so fast
// that reloading would only start the next one.
#include <chrono>
#include <deque>

namespace orvane::platform {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CrashLoopGuard(int limit = 3, Clock::duration window = std::chrono::minutes(1));

  // Records a failure at `now`. True when it is the `limit`-th within the
  // window ending now: stop reloading and let a person decide.
  bool record(Clock::time_point now);

 private:
  int m_limit;
  Clock::duration m_window;
  std::deque<Clock::time_point> m_recent;
};

}  // namespace orvane::platform
