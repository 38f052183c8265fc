// The build context's permission tables come from the command table's rows:
// every row is reachable from the panel, and nothing beyond the rows is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.h"
#include "platform/url/url.h"
#include "shell/commands.h"
#include "shell/shell_context.h"

namespace orvane::shell {
namespace {

TEST(CommandRows, AreWhatTheBuildContextPermitsThePanel) {
  // Signing only changes install's checks: a row only one table had would
  // be permitted or refused depending on the build.
  EXPECT_EQ(command_table(false).names(), command_table(true).names());

  auto context = create_build_context();
  ASSERT_TRUE(context.ok()) << context.error();
  auto panel = url::parse(std::string("https://") + config::kPanelHost + "/app/qaltis");
  ASSERT_TRUE(panel.ok());
  const platform::Caller from_panel{"main", false, &*panel};
  const platform::Caller local{"main", true, nullptr};
  for (std::string_view row : command_table().names()) {
    for (const platform::Caller& caller : {from_panel, local}) {
      auto decision = context->access(row, caller);
      EXPECT_TRUE(decision.ok()) << row << ": " << decision.error();
    }
    auto elsewhere = context->access(row, platform::Caller{"other", false, &*panel});
    EXPECT_FALSE(elsewhere.ok()) << row;
  }
  for (std::string_view stranger : {"tts_pause", "orvane_update_cancel", "allow-tts-speak"}) {
    auto decision = context->access(stranger, from_panel);
    ASSERT_FALSE(decision.ok()) << stranger;
    EXPECT_EQ(decision.error(), "Command " + std::string(stranger) + " not allowed by ACL");
  }
  ASSERT_TRUE(context->own_pages);
  EXPECT_TRUE(context->own_pages(from_panel));
}

}  // namespace
}  // namespace orvane::shell
