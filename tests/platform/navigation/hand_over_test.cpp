// What reaches the desktop's handler, and the log, for an address handed
// over: a recording "xdg-open" first on the search path.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/navigation/navigation_gtk.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> g_logged;

GLogWriterOutput keep_messages(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(fields[i].key) == "MESSAGE")
      g_logged.emplace_back(static_cast<const char*>(fields[i].value));
  }
  return G_LOG_WRITER_HANDLED;
}

class HandOver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_log_set_writer_func(keep_messages, nullptr, nullptr); }

  void SetUp() override {
    const std::string opener = m_root + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record() << ".part' && mv '"
                          << record() << ".part' '" << record() << "'\n";
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    m_path.emplace("PATH", m_root + ":" + (path ? path : "/usr/bin:/bin"));
    g_logged.clear();
  }
  void TearDown() override { m_path.reset(); }

  std::string record() const { return m_root + "/record"; }
  // What the opener was given, once it has run; nothing within `wait`.
  std::optional<std::string> opened(std::chrono::milliseconds wait) {
    for (auto deadline = std::chrono::steady_clock::now() + wait;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
      g_main_context_iteration(nullptr, FALSE);
      if (std::filesystem::exists(record())) {
        std::ifstream in(record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
    }
    return std::nullopt;
  }

  const testing::TempFolder m_folder{"orvane-handover"};
  const std::string& m_root = m_folder.path();
  std::optional<testing::ScopedEnv> m_path;
};

TEST_F(HandOver, AnAddressOverTheLimitIsNotHandedToTheDesktopAndIsLoggedByItsStart) {
  const std::string start = "https://example.test/?q=";
  // One the system would take as an argument, and one it would refuse.
  for (std::size_t length : {std::size_t{40000}, std::size_t{200000}}) {
    SCOPED_TRACE(length);
    g_logged.clear();
    const std::string address = start + std::string(length, 'L');
    hand_to_desktop(address);
    EXPECT_EQ(opened(500ms), std::nullopt);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_LT(g_logged[0].size(), 2 * kLoggedAddressBytes) << g_logged[0].substr(0, 300);
    EXPECT_NE(g_logged[0].find(start + "LLL"), std::string::npos) << g_logged[0].substr(0, 300);
  }

  // Up to the limit, the address goes as it is.
  const std::string longest = start + std::string(kMaxDesktopAddressBytes - start.size(), 'L');
  hand_to_desktop(longest);
  EXPECT_EQ(opened(10s), longest);
}

}  // namespace
}  // namespace orvane::platform
