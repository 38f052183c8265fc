#pragma once
// A fresh temporary folder as TMPDIR, its "cache" as the user's cache folder
// (whose program folder exists, the staging folder inside it not yet), the
// update rows in a real command table, and an application with the
// download slot registered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/channel/dispatch.h"
#include "tests/platform/channel/fake_app.h"
#include "tests/support/scoped_env.h"
#include "update/commands.h"
#include "update/download_slot.h"

namespace orvane::testing {

// The program folder the fixture's slot is given: deliberately not the
// product's, so that nothing in the update layer can name that one itself.
inline constexpr char kProgramFolder[] = "test-program";

class UpdateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_tmpdir.emplace("TMPDIR", m_root);
    m_cache.emplace("XDG_CACHE_HOME", m_root + "/cache");
    std::filesystem::create_directories(program_dir());
    app.state().emplace<update::DownloadSlot>(kProgramFolder);
    table.add(update::update_commands());
  }

  void TearDown() override {
    m_tmpdir.reset();
    m_cache.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  Answer call(std::string command, std::string_view payload_json) {
    return invoke_json(table, app, std::move(command), payload_json);
  }
  Answer chunk(const std::string& base64) {
    return invoke(table, app, "orvane_update_chunk", platform::Json{{"data", base64}});
  }

  const std::string& root() const { return m_root; }
  std::string program_dir() const { return m_root + "/cache/" + kProgramFolder; }
  std::string staging_dir() const { return program_dir() + "/update"; }
  std::string staged(const std::string& name) const { return staging_dir() + "/" + name; }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }

  FakeApp app;
  platform::CommandTable table;

 private:
  std::string m_root;
  std::optional<ScopedEnv> m_tmpdir;
  std::optional<ScopedEnv> m_cache;
};

}  // namespace orvane::testing
