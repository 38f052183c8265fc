// The user's base folders as the environment gives them, and the folders
// above ours that another account could change.
#include "platform/folders/user_folders.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace orvane::platform {
namespace {

TEST(UserFolders, FollowTheBaseDirectoryRules) {
  const struct {
    const char* value;  // nullptr: unset
    const char* home;
    const char* cache;
    const char* data;
  } cases[] = {
      {nullptr, "/home/ann", "/home/ann/.cache", "/home/ann/.local/share"},
      {"", "/home/ann", "/home/ann/.cache", "/home/ann/.local/share"},
      // Relative values are ignored, whatever the working directory.
      {"relative/folder", "/home/ann/", "/home/ann/.cache", "/home/ann/.local/share"},
      {"./folder", "/home/ann", "/home/ann/.cache", "/home/ann/.local/share"},
      {"/var/ann", "/home/ann", "/var/ann", "/var/ann"},
      {"/var/ann/", "/home/ann", "/var/ann/", "/var/ann/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const auto value = c.value ? std::optional<std::string>(c.value) : std::nullopt;
    const testing::ScopedEnv cache("XDG_CACHE_HOME", value);
    const testing::ScopedEnv data("XDG_DATA_HOME", value);
    const testing::ScopedEnv home("HOME", std::string(c.home));
    EXPECT_EQ(user_cache_folder(), c.cache);
    EXPECT_EQ(user_data_folder(), c.data);
  }
  // Without HOME, the account's own home folder.
  const testing::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  const testing::ScopedEnv home("HOME", std::string());
  EXPECT_EQ(user_cache_folder(), account_home() + "/.cache");
  EXPECT_FALSE(account_home().empty());
}

class Reach : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(base().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(program().c_str(), 0700), 0);
  }
  std::string base() const { return m_root + "/cache"; }
  std::string program() const { return base() + "/program"; }
  std::string staging() const { return program() + "/update"; }

  const testing::TempFolder m_folder{"orvane-reach"};
  const std::string& m_root = m_folder.path();
};

TEST_F(Reach, RefusesAFolderAnotherAccountCanChangeFromTheBaseDown) {
  const struct {
    const char* name;
    mode_t base_mode;
    mode_t program_mode;
    bool refused;
  } cases[] = {
      {"private", 0700, 0700, false},
      {"readable by all", 0755, 0755, false},
      {"base writable by all", 0777, 0700, true},
      {"base writable by all, sticky", 01777, 0700, false},
      {"ours writable by others", 0700, 0702, true},
      {"ours writable by all, sticky", 0700, 01777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(base().c_str(), c.base_mode), 0);
    ASSERT_EQ(::chmod(program().c_str(), c.program_mode), 0);
    // The staging folder is not there yet: what is there is judged.
    const auto reach = out_of_others_reach(base(), staging());
    EXPECT_EQ(!reach, c.refused);
    if (!reach) {
      const std::string named = c.base_mode == 0700 ? program() : base();
      EXPECT_NE(reach.error().find(named), std::string::npos) << reach.error();
    }
    EXPECT_EQ(!out_of_others_reach(base() + "/", program()), c.refused);
  }
  // Folders above the base, and folders outside it, are not ours to judge.
  ASSERT_EQ(::chmod(m_root.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(base().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(program().c_str(), 0700), 0);
  EXPECT_TRUE(out_of_others_reach(base(), staging()));
  EXPECT_TRUE(out_of_others_reach(base(), m_root + "/cache-elsewhere/program"));
  EXPECT_TRUE(out_of_others_reach(program(), base()));
}

TEST_F(Reach, RefusesAFolderOfAnotherAccountOrOneItsGroupMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
  ASSERT_EQ(::chown(program().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(out_of_others_reach(base(), staging()));
  ASSERT_EQ(::chown(program().c_str(), 0, 0), 0);

  // Root's group "root" has no other member here: a group of its own, as
  // user private groups are. Another group's write bit lets others in.
  ASSERT_EQ(::chmod(base().c_str(), 0770), 0);
  struct group* root_group = ::getgrgid(0);
  ASSERT_NE(root_group, nullptr);
  if (std::string(root_group->gr_name) == "root" &&
      (root_group->gr_mem == nullptr || root_group->gr_mem[0] == nullptr)) {
    EXPECT_TRUE(out_of_others_reach(base(), staging()));
  }
  ASSERT_EQ(::chown(base().c_str(), 0, 65534), 0);
  EXPECT_FALSE(out_of_others_reach(base(), staging()));
}

}  // namespace
}  // namespace orvane::platform
