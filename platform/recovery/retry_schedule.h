#pragma once
// How long the window waits before it loads an unreachable page again: a
// short first wait, so that a network that comes up a moment late is caught
// quickly, doubling up to a ceiling, so that a server that stays down is
// not asked every few seconds all day.
#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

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
  // The same, where the server said when to come back (Retry-After): its
  // time, kept between the first wait and kLongestAskedWait, so that a
  // server can neither have the window hammer it nor send it to sleep for
  // the day.
  Delay next(std::optional<std::chrono::seconds> asked);
  // After a load that worked: the next failure starts from the first wait.
  void reset() { m_attempts = 0; }
  int attempts() const { return m_attempts; }

  static constexpr Delay kLongestAskedWait = std::chrono::minutes(10);

 private:
  Delay m_first;
  Delay m_ceiling;
  int m_attempts = 0;
};

// A Retry-After header's value (RFC 9110, section 10.2.3): a number of
// seconds, or an HTTP date, which is read against `now`. Nullopt when it is
// neither; a date already past is a wait of nothing.
std::optional<std::chrono::seconds> retry_after(std::string_view value, std::time_t now);

}  // namespace orvane::platform
