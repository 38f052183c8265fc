// Starting the staged installer by its kind, and the exit that follows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/update/base64_reference.h"
#include "tests/update/update_fixture.h"

namespace orvane::update {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::encode_base64;

// A program that writes how it was started to `record`: the name it was
// run by, the file that name leads to and that file's mode as `stat` shows
// it, its arguments, and where its standard output and error lead.
std::string recording_script(const std::string& record) {
  return "#!/bin/sh\n"
         "out=$(readlink /proc/$$/fd/1)\n"
         "err=$(readlink /proc/$$/fd/2)\n"
         "printf '%s\\n' \"$0\" \"$(readlink -f \"$0\")\" \"$(stat -c %a \"$0\")\" \"$@\" "
         "\"$out\" \"$err\" > '" +
         record + ".part' && mv '" + record + ".part' '" + record + "'\n";
}

// A script is handed to its interpreter by the staged path itself, which
// stays valid for as long as the installer runs, and `stat "$0"` sees the
// staged file's own mode.
void expect_run_by_staged_path(std::vector<std::string>& lines, const std::string& staged,
                               const std::string& mode) {
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], staged);
  EXPECT_EQ(lines[1], staged);
  EXPECT_EQ(lines[2], mode);
  lines.erase(lines.begin(), lines.begin() + 3);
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

  EXPECT_EQ(recorded_lines(),
            (std::vector<std::string>{root() + "/bin/xdg-open", root() + "/bin/xdg-open", "755",
                                      staged("pkg.deb"), "/dev/null", "/dev/null"}));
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
  std::vector<std::string> lines = recorded_lines();
  expect_run_by_staged_path(lines, staged("Tool.AppImage"), "755");
  EXPECT_EQ(lines, (std::vector<std::string>{"/dev/null", "/dev/null"}));
  EXPECT_TRUE(app.wait_for_exit_request(10s));
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

// The installer may outlive the shell: it gets standard input and output,
// the staged file, and none of the descriptors the shell or the engine left
// open without close-on-exec.
TEST_F(Install, InstallerInheritsNoOtherDescriptor) {
  const int leaked = ::fcntl(STDIN_FILENO, F_DUPFD, 50);  // no close-on-exec
  ASSERT_GE(leaked, 50);
  const std::string probe = "/proc/$$/fd/" + std::to_string(leaked);
  stage("Probe.AppImage",
        "#!/bin/sh\n"
        "if [ -e " +
            probe +
            " ]; then s=open; else s=closed; fi\n"
            "printf '%s\\n' \"$s\" > '" +
            m_record + ".part' && mv '" + m_record + ".part' '" + m_record + "'\n");
  auto answer = call("orvane_update_install", "{}");
  ::close(leaked);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(recorded_lines(), std::vector<std::string>{"closed"});
}

// A shell started with its standard output and error closed opens the staged
// file on one of those numbers; the child's /dev/null for them must not take
// the installer's place.
TEST_F(Install, StartsWhenTheShellHasNoStandardOutputOrError) {
  stage("Tool.AppImage", recording_script(m_record));
  const int saved_out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
  const int saved_err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(saved_out, 10);
  ASSERT_GE(saved_err, 10);
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  auto answer = call("orvane_update_install", "{}");
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  std::vector<std::string> lines = recorded_lines();
  expect_run_by_staged_path(lines, staged("Tool.AppImage"), "755");
  EXPECT_EQ(lines, (std::vector<std::string>{"/dev/null", "/dev/null"}));
}

// A native AppImage sees the staged path as its name, and the staged file
// as itself.
TEST_F(Install, NativeAppImageSeesItsStagedPathAsItsName) {
  const testing::ScopedEnv report("ORVANE_REPORT", m_record);
  stage("Native.AppImage", read_file(ORVANE_REPORT_START));
  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(recorded_lines(),
            (std::vector<std::string>{staged("Native.AppImage"), staged("Native.AppImage")}));
}

TEST_F(Install, WindowsInstallerGetsTheSilentUpdateSwitches) {
  stage("Setup.EXE", recording_script(m_record));
  // Made runnable here only to see its arguments; install itself leaves
  // the permission bits of an .exe alone.
  ASSERT_EQ(::chmod(staged("Setup.EXE").c_str(), 0700), 0);

  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(mode_of(staged("Setup.EXE")), 0700u);
  std::vector<std::string> lines = recorded_lines();
  expect_run_by_staged_path(lines, staged("Setup.EXE"), "700");
  EXPECT_EQ(lines, (std::vector<std::string>{"/S", "/UPDATE", "/R", "/dev/null", "/dev/null"}));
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

// Whatever is put in the staged file's place after its last piece, install
// starts nothing and the genuine download can still be installed once the
// folder is back.
TEST_F(Install, StagingFileOrFolderSwappedBeforeInstallIsRefusedAndNothingRuns) {
  const std::string moved = root() + "/moved";
  const std::string impostor = recording_script(m_record + ".impostor");
  const struct {
    const char* what;
    std::function<void()> swap;
    std::function<void()> undo;
    const char* answer;
  } cases[] = {
      {"another folder of ours with a file of the same name",
       [&] {
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
         write_file(staged("Tool.AppImage"), impostor);
         ASSERT_EQ(::chmod(staged("Tool.AppImage").c_str(), 0755), 0);
       },
       [&] {
         std::filesystem::remove_all(staging_dir());
         ASSERT_EQ(::rename(moved.c_str(), staging_dir().c_str()), 0);
       },
       "staging file replaced"},
      {"a link to another folder",
       [&] {
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         ASSERT_EQ(::mkdir((root() + "/elsewhere").c_str(), 0700), 0);
         write_file(root() + "/elsewhere/Tool.AppImage", impostor);
         ASSERT_EQ(::symlink((root() + "/elsewhere").c_str(), staging_dir().c_str()), 0);
       },
       [&] {
         ASSERT_EQ(::unlink(staging_dir().c_str()), 0);
         ASSERT_EQ(::rename(moved.c_str(), staging_dir().c_str()), 0);
       },
       "unsafe staging folder"},
      {"a link in place of the file",
       [&] {
         ASSERT_EQ(::rename(staged("Tool.AppImage").c_str(), moved.c_str()), 0);
         write_file(root() + "/impostor", impostor);
         ASSERT_EQ(::symlink((root() + "/impostor").c_str(), staged("Tool.AppImage").c_str()), 0);
       },
       [&] {
         ASSERT_EQ(::unlink(staged("Tool.AppImage").c_str()), 0);
         ASSERT_EQ(::rename(moved.c_str(), staged("Tool.AppImage").c_str()), 0);
       },
       "staging file replaced"},
      {"another file of the same size",
       [&] {
         ASSERT_EQ(::rename(staged("Tool.AppImage").c_str(), moved.c_str()), 0);
         write_file(staged("Tool.AppImage"), impostor);
       },
       [&] { ASSERT_EQ(::rename(moved.c_str(), staged("Tool.AppImage").c_str()), 0); },
       "staging file replaced"},
  };
  // The impostor is exactly as long as the genuine script, so no size
  // check can tell them apart.
  std::string genuine = recording_script(m_record);
  ASSERT_GT(impostor.size(), genuine.size());
  genuine.append(impostor.size() - genuine.size(), '\n');
  stage("Tool.AppImage", genuine);
  for (const auto& c : cases) {
    c.swap();
    EXPECT_EQ(call("orvane_update_install", "{}").value, Json(c.answer)) << c.what;
    c.undo();
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(exists(m_record + ".impostor"));
  EXPECT_FALSE(exists(m_record));
  EXPECT_TRUE(app.exit_requests().empty());

  auto answer = call("orvane_update_install", "{}");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_FALSE(recorded_lines().empty());
  EXPECT_FALSE(exists(m_record + ".impostor"));
}

TEST_F(Install, OneInstallerPerProcessAndTheHandedOverFileIsNeverChanged) {
  // An opener that adds one line per start.
  const std::string bin = root() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  write_file(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + m_record + "'\n");
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
  set_path(bin + ":/usr/bin:/bin");
  stage("pkg.deb", "ABC");
  ASSERT_TRUE(call("orvane_update_install", "{}").ok);
  ASSERT_FALSE(recorded_lines().empty());
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(call("orvane_update_install", "{}").value, Json("installer already started"));
  }
  EXPECT_EQ(chunk("REVG").value, Json("installer already started"));
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"pkg.deb"})").value,
            Json("installer already started"));
  EXPECT_EQ(read_file(staged("pkg.deb")), "ABC");

  // Another download may still be received, but never installed.
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"next.deb"})").ok);
  EXPECT_EQ(chunk("REVG").value, Json(3));
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("installer already started"));
  EXPECT_EQ(read_file(staged("pkg.deb")), "ABC");

  EXPECT_TRUE(app.wait_for_exit_request(10s));
  std::this_thread::sleep_for(300ms);
  // One start, and one exit asked for.
  EXPECT_EQ(recorded_lines(), std::vector<std::string>{staged("pkg.deb")});
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

}  // namespace
}  // namespace orvane::update
