// Where the web profile keeps its website data, as the environment gives
// the base folders, and what it does when another account could change them.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders/user_folders.h"
#include "platform/gtk/profile.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace orvane::platform {
namespace {

std::atomic<int> g_warnings{0};

GLogWriterOutput count_warnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer) {
  if (level & G_LOG_LEVEL_WARNING) ++g_warnings;
  return g_log_writer_default(level, fields, count, nullptr);
}

class ProfileFolders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_log_set_writer_func(count_warnings, nullptr, nullptr); }

  void SetUp() override {
    m_home.emplace("HOME", m_root + "/home");
    m_data.emplace("XDG_DATA_HOME", m_root + "/data");
    g_warnings = 0;
    // A relative folder would be taken from here.
    m_cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_root);
  }
  void TearDown() override {
    std::filesystem::current_path(m_cwd);
    m_home.reset();
    m_data.reset();
  }

  const AppInfo m_info{"Profile Test", "1", "org.example.ProfileTest"};
  const testing::TempFolder m_folder{"orvane-profile"};
  const std::string& m_root = m_folder.path();
  std::filesystem::path m_cwd;
  std::optional<testing::ScopedEnv> m_home;
  std::optional<testing::ScopedEnv> m_data;
};

// The staging folder is found through user_cache_folder(); the engine's
// cache must be in the same place, also when the variable is relative.
TEST_F(ProfileFolders, CacheFolderIsTheOneTheStagingFolderUses) {
  for (const char* value : {"relative/cache", "/absolute"}) {
    SCOPED_TRACE(value);
    const bool absolute = value[0] == '/';
    const std::string given = absolute ? m_root + value : value;
    const testing::ScopedEnv cache("XDG_CACHE_HOME", given);
    const Profile profile = create_profile(m_info);
    EXPECT_EQ(profile.cache_folder, user_cache_folder() + "/profile test");
    EXPECT_EQ(profile.cache_folder, (absolute ? given : m_root + "/home/.cache") + "/profile test");
    EXPECT_EQ(profile.data_folder, m_root + "/data/profile test");
    EXPECT_FALSE(webkit_web_context_is_ephemeral(profile.context.get()));
  }
  // (The graphics driver may still make its own shader cache there.)
  EXPECT_FALSE(std::filesystem::exists(m_root + "/relative/cache/profile test"));
  EXPECT_EQ(g_warnings.load(), 0);
}

// Another account could move our folder aside and make its own, which the
// engine would then fill with the panel's cache: the data stays in memory.
TEST_F(ProfileFolders, BaseFolderAnotherAccountCanChangeKeepsTheDataInMemory) {
  const struct {
    const char* name;
    const char* variable;
  } cases[] = {{"cache", "XDG_CACHE_HOME"}, {"data", "XDG_DATA_HOME"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = m_root + "/shared-" + c.name;
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const testing::ScopedEnv variable(c.variable, shared);
    g_warnings = 0;
    const Profile profile = create_profile(m_info);
    EXPECT_TRUE(webkit_web_context_is_ephemeral(profile.context.get()));
    EXPECT_TRUE(profile.data_folder.empty());
    EXPECT_TRUE(profile.cache_folder.empty());
    EXPECT_EQ(g_warnings.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(shared + "/profile test"));

    // The sticky bit keeps others from moving what is ours.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const Profile kept = create_profile(m_info);
    EXPECT_FALSE(webkit_web_context_is_ephemeral(kept.context.get()));
    EXPECT_EQ(g_warnings.load(), 1);
  }
}

}  // namespace
}  // namespace orvane::platform
