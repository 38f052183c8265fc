#include "platform/startup/startup_id.h"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(StartupTime, IsTheNumberAfterTheLastTimeMark) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> time;
  } cases[] = {
      {"launcher-1234-host-app-0_TIME5678", 5678u},
      {"_TIME0", 0u},
      {"a_TIME1_TIME42", 42u},  // the launcher's own mark is the last one
      {"_TIME4294967295", 4294967295u},
      {"_TIME4294967296", std::nullopt},  // past an X server time
      {"launcher-1234", std::nullopt},
      {"", std::nullopt},
      {"x_TIME", std::nullopt},
      {"x_TIME12ab", std::nullopt},
      {"x_TIME-3", std::nullopt},
      {"x_TIME+3", std::nullopt},
      {"x_time12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_time(c.id), c.time) << c.id;
}

}  // namespace
}  // namespace orvane::platform
