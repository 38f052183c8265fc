#include "shell/page_choice.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/identity.h"
#include "config/semantic_version.h"
#include "shell/setup.h"
#include "speech/bridge_script.h"

namespace orvane::shell {
namespace {

struct PageCase {
  const char* address;
  const char* expected;  // address the window loads, or "error: <reason>"
};

TEST(PageChoice, FollowsTheWebAddressTestByteForByte) {
  const PageCase cases[] = {
      {"https://panel.example.org/app/qaltis?standalone=1",
       "https://panel.example.org/app/qaltis?standalone=1"},
      {"http://localhost:5173/", "http://localhost:5173/"},
      {"HTTPS://panel.example.org/app/qaltis", "app://localhost/index.html"},
      {"ftp://files.example.org/", "app://localhost/index.html"},
      {"app/qaltis", "app://localhost/index.html"},
      {"", "app://localhost/index.html"},
      {"htt", "app://localhost/index.html"},
      {" https://panel.example.org/", "app://localhost/index.html"},
      {"httpx", "error: relative URL without a base"},
      {"http://[::1", "error: invalid IPv6 address"},
      {"http:", "error: empty host"},
  };
  for (const auto& c : cases) {
    auto page = choose_page(c.address);
    std::string got = page ? platform::page_address(*page) : "error: " + page.error();
    EXPECT_EQ(got, c.expected) << "[" << c.address << "]";
  }
}

TEST(PageChoice, KeepsTheDefaultAddressWhole) {
  std::string address = "https://" + std::string(config::kPanelHost) + "/app/qaltis?standalone=1";
  auto page = choose_page(address);
  ASSERT_TRUE(page.ok());
  const auto& url = std::get<url::Url>(*page);
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.hostname(), config::kPanelHost);
  EXPECT_EQ(url.pathname(), "/app/qaltis");
  EXPECT_EQ(url.search(), "?standalone=1");
}

TEST(MainWindowConfig, HoldsTheWholeSettingsTable) {
  auto config = main_window_config(platform::AssetPath{"index.html"}, config::kWindowTitle);
  EXPECT_EQ(config.label, "main");
  EXPECT_EQ(config.title, "\u06a9\u0627\u0644\u062a\u06cc\u0633");
  EXPECT_EQ(config.width, 1280);
  EXPECT_EQ(config.height, 800);
  EXPECT_EQ(config.min_width, 480);
  EXPECT_EQ(config.min_height, 360);
  EXPECT_TRUE(config.maximized);
  ASSERT_EQ(config.init_scripts.size(), 1u);
  EXPECT_EQ(config.init_scripts[0], desktop_bridge_js);
}

TEST(SemanticVersion, ParsesTheVersionAndRejectsMalformedOnes) {
  auto version = config::parse_semantic_version(config::kVersion);
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 0u);
  EXPECT_EQ(version->patch, 0u);
  EXPECT_TRUE(version->pre_release.empty());
  EXPECT_TRUE(version->build_metadata.empty());
  auto full = config::parse_semantic_version("2.10.3-rc.1+build.5");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->minor, 10u);
  EXPECT_EQ(full->pre_release, "rc.1");
  EXPECT_EQ(full->build_metadata, "build.5");
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1..0"})
    EXPECT_FALSE(config::parse_semantic_version(bad).ok()) << bad;
}

}  // namespace
}  // namespace orvane::shell
