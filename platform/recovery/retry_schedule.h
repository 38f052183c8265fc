#pragma once
// How long the window waits before it loads an unreachable page again: a
// short first wait, so that a network that comes up a moment late is caught
// quickly, doubling up to a ceiling, so that a server that stays down is
// not asked every few seconds all day.
#include <chrono>

namespace orvane::platform {

// The window's waits: the first, doubled after each failure up to the longest.
inline constexpr std::chrono::milliseconds kFirstRetryDelay = std::chrono::seconds(2);
inline constexpr std::chrono::milliseconds kLongestRetryDelay = std::chrono::seconds(60);

class RetrySchedule {
 public:
  using Delay = std::chrono::milliseconds;

  explicit RetrySchedule(Delay first = kFirstRetryDelay, Delay ceiling = kLongestRetryDelay);

  // The wait before the next attempt; each call makes the one after longer.
  Delay next();
  // After a load that worked: the next failure starts from the first wait.
  void reset() { m_attempts = 0; }
  int attempts() const { return m_attempts; }

 private:
  Delay m_first;
  Delay m_ceiling;
  int m_attempts = 0;
};

}  // namespace orvane::platform
