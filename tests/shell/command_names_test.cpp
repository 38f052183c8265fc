// The permission tables are built from config's own list of native command
// names, which is written out by hand; the command table takes its names from
// the speech and update rows. A row missing from the list could never be
// allowed, and a name without a row would be allowed but never found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "config/permissions.h"
#include "shell/commands.h"

namespace orvane::shell {
namespace {

TEST(NativeCommandNames, MatchTheCommandTableRows) {
  std::vector<std::string_view> rows = command_table().names();
  std::vector<std::string_view> permitted = config::native_command_names();
  std::sort(rows.begin(), rows.end());
  std::sort(permitted.begin(), permitted.end());
  EXPECT_EQ(rows, permitted);
}

}  // namespace
}  // namespace orvane::shell
