#include "platform/recovery/retry_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/recovery/crash_loop_guard.h"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(RetrySchedule, DoublesFromTheFirstWaitAndStaysAtTheLongest) {
  RetrySchedule schedule(2s, 60s);
  std::vector<long> seconds;
  for (int i = 0; i < 9; ++i)
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(schedule.next()).count());
  EXPECT_EQ(seconds, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60, 60}));
}

TEST(RetrySchedule, TheWindowsWaitsRunFromTheFirstRetryDelayToTheLongest) {
  RetrySchedule schedule;
  EXPECT_EQ(schedule.next(), kFirstRetryDelay);
  RetrySchedule::Delay last{};
  for (int i = 0; i < 30; ++i) last = schedule.next();
  EXPECT_EQ(last, kLongestRetryDelay);
}

TEST(RetrySchedule, ResetStartsOverAndManyFailuresNeverOverflow) {
  RetrySchedule schedule(250ms, 1s);
  for (int i = 0; i < 10000; ++i) ASSERT_LE(schedule.next(), 1s);
  EXPECT_EQ(schedule.attempts(), 10000);
  schedule.reset();
  EXPECT_EQ(schedule.next(), 250ms);
  EXPECT_EQ(schedule.next(), 500ms);
}

TEST(RetrySchedule, ACeilingBelowTheFirstWaitIsTheFirstWait) {
  RetrySchedule schedule(5s, 1s);
  EXPECT_EQ(schedule.next(), 5s);
  EXPECT_EQ(schedule.next(), 5s);
}

TEST(RetrySchedule, AServersRetryAfterIsHonouredWithinBounds) {
  struct Case {
    std::optional<std::chrono::seconds> asked;
    RetrySchedule::Delay wait;
  } cases[] = {
      {std::nullopt, 2s},
      {30s, 30s},
      {0s, 2s},
      {1s, 2s},
      {600s, 600s},
      {3600s, 600s},
      {std::chrono::seconds(999999999), 600s},
  };
  for (const auto& c : cases) {
    RetrySchedule schedule;
    EXPECT_EQ(schedule.next(c.asked), c.wait) << (c.asked ? c.asked->count() : -1);
  }
  // An asked wait counts as an attempt: without one the schedule goes on.
  RetrySchedule schedule;
  EXPECT_EQ(schedule.next(120s), 120s);
  EXPECT_EQ(schedule.next(std::nullopt), 4s);
}

TEST(RetryAfter, ReadsSecondsAndHttpDates) {
  const std::time_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* value;
    std::optional<std::chrono::seconds> wait;
  } cases[] = {
      {"120", 120s},
      {" 5\t", 5s},
      {"0", 0s},
      {"99999999999999999999", std::chrono::seconds(999999999)},
      {"Sun, 06 Nov 1994 08:51:37 GMT", 120s},
      {"Mon, 07 Nov 1994 08:49:37 GMT", 86400s},
      {"Sun, 06 Nov 1994 08:49:36 GMT", 0s},  // already past
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0s},
      {"Fri, 31 Dec 1999 23:59:59 GMT", std::chrono::seconds(946684799 - now)},
      {"Sun, 06 Nov 1994 08:51:37 UTC", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},  // obsolete forms are not read
      {"Sun, 06 Foo 1994 08:51:37 GMT", std::nullopt},
      {"Sun, 32 Nov 1994 08:51:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:51:37 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(retry_after(c.value, now), c.wait) << c.value;
}

TEST(CrashLoopGuard, TripsOnTheThirdFailureWithinAMinute) {
  using Clock = CrashLoopGuard::Clock;
  const Clock::time_point t0{};
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> failures;  // offsets from t0
    std::vector<bool> tripped;
  } cases[] = {
      {"one failure reloads", {0ms}, {false}},
      {"three quick ones stop", {0ms, 1s, 2s}, {false, false, true}},
      {"the oldest ages out at a minute", {0ms, 30s, 60s}, {false, false, false}},
      {"just inside the minute", {0ms, 30s, 59999ms}, {false, false, true}},
      {"spread out, never", {0ms, 40s, 80s, 120s, 160s}, {false, false, false, false, false}},
      {"stays tripped while they keep coming", {0ms, 1s, 2s, 3s}, {false, false, true, true}},
      {"a burst after a quiet spell", {0ms, 90s, 91s, 92s}, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    CrashLoopGuard guard;
    std::vector<bool> got;
    for (auto at : c.failures) got.push_back(guard.record(t0 + at));
    EXPECT_EQ(got, c.tripped) << c.name;
  }
}

}  // namespace
}  // namespace orvane::platform
