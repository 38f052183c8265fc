// Starting the staged installer by its kind, and the exit that follows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/update/base64_reference.h"
#include "tests/update/update_fixture.h"

namespace orvane::update {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::encode_base64;

// A program that writes how it was started to `record`: its name, its
// arguments, and where its standard output and error lead.
std::string recording_script(const std::string& record) {
  return "#!/bin/sh\n"
         "out=$(readlink /proc/$$/fd/1)\n"
         "err=$(readlink /proc/$$/fd/2)\n"
         "printf '%s\\n' \"$0\" \"$@\" \"$out\" \"$err\" > '" +
         record + ".part' && mv '" + record + ".part' '" + record + "'\n";
}

class Install : public testing::UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    m_record = root() + "/record";
  }
  void TearDown() override {
    m_path.reset();
    UpdateFixture::TearDown();
  }

  // PATH for the rest of the test; TearDown puts the old one back.
  void set_path(const std::string& path) { m_path.emplace("PATH", path); }

  // Puts a recording "xdg-open" first on the search path.
  void install_fake_opener() {
    const std::string bin = root() + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    write_file(bin + "/xdg-open", recording_script(m_record));
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    set_path(bin + ":" + (path ? path : ""));
  }

  void stage(const std::string& name, const std::string& content) {
    const Json begin = {{"filename", name}, {"total", content.size()}};
    ASSERT_TRUE(invoke(table, app, "orvane_update_begin", begin).ok);
    ASSERT_EQ(chunk(encode_base64(content)).value, Json(content.size()));
  }

  // The lines the started program recorded, once it has run.
  std::vector<std::string> recorded_lines() {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !exists(m_record) && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
    }
    std::vector<std::string> lines;
    std::istringstream in(read_file(m_record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string m_record;
  std::optional<testing::ScopedEnv> m_path;
};

TEST_F(Install, DebIsHandedToTheDesktopOpenerAndTheShellExits) {
  install_fake_opener();
  stage("pkg.deb", "ABC");

  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, Json(staged("pkg.deb")));
  // The page has its answer well before the shell goes.
  EXPECT_TRUE(app.exit_requests().empty());

  EXPECT_EQ(recorded_lines(), (std::vector<std::string>{root() + "/bin/xdg-open", staged("pkg.deb"),
                                                        "/dev/null", "/dev/null"}));
  EXPECT_TRUE(app.wait_for_exit_request(10s));
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

TEST_F(Install, AppImageIsMadeExecutableAndStartedWithoutArguments) {
  stage("Tool.AppImage", recording_script(m_record));
  ASSERT_EQ(mode_of(staged("Tool.AppImage")) & 0111, 0u);

  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, Json(staged("Tool.AppImage")));
  EXPECT_EQ(mode_of(staged("Tool.AppImage")), 0755u);
  EXPECT_EQ(recorded_lines(),
            (std::vector<std::string>{staged("Tool.AppImage"), "/dev/null", "/dev/null"}));
  EXPECT_TRUE(app.wait_for_exit_request(10s));
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

TEST_F(Install, WindowsInstallerGetsTheSilentUpdateSwitches) {
  stage("Setup.EXE", recording_script(m_record));
  // Made runnable here only to see its arguments; install itself leaves
  // the permission bits of an .exe alone.
  ASSERT_EQ(::chmod(staged("Setup.EXE").c_str(), 0700), 0);

  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(mode_of(staged("Setup.EXE")), 0700u);
  EXPECT_EQ(recorded_lines(), (std::vector<std::string>{staged("Setup.EXE"), "/S", "/UPDATE", "/R",
                                                        "/dev/null", "/dev/null"}));
  EXPECT_TRUE(app.wait_for_exit_request(10s));
}

TEST_F(Install, InstallerThatCannotStartIsReportedAndTheShellStays) {
  stage("Setup.exe", "MZ not really");
  const mode_t staged_mode = mode_of(staged("Setup.exe"));
  ASSERT_EQ(staged_mode & 0111, 0u);

  auto answer = call("orvane_update_install", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("Permission denied (os error 13)"));
  EXPECT_EQ(mode_of(staged("Setup.exe")), staged_mode);

  // The download is still there to retry, and now fails the way a foreign
  // executable does.
  ASSERT_EQ(::chmod(staged("Setup.exe").c_str(), 0755), 0);
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("Exec format error (os error 8)"));

  EXPECT_FALSE(app.wait_for_exit_request(1500ms));
}

TEST_F(Install, MissingOpenerIsReported) {
  set_path(root() + "/empty-bin");
  stage("pkg.deb", "ABC");
  EXPECT_EQ(call("orvane_update_install", "{}").value,
            Json("No such file or directory (os error 2)"));
  EXPECT_FALSE(app.wait_for_exit_request(1500ms));
}

}  // namespace
}  // namespace orvane::update
