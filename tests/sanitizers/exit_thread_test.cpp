// The one background thread of the program: after an install, a detached
// thread waits and then asks the application to exit. Built with
// ThreadSanitizer (make test-sanitize) these tests check that the thread
// shares nothing unsynchronised with the main thread, through a recording
// application and through the GTK application's own exit request.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/app.h"
#include "shell/shell_context.h"
#include "tests/support/scoped_env.h"
#include "update/download.h"
#include "update/download_slot.h"

namespace {

using namespace std::chrono_literals;

// Records exit requests the way the real application must take them: from
// any thread.
class RecordingApp final : public orvane::platform::AppHandle {
 public:
  void emit(std::string_view, const orvane::platform::Json&) override { ++m_events; }
  void request_exit(int code) override {
    std::lock_guard lock(m_mutex);
    m_exit_code = code;
    m_exit_thread = std::this_thread::get_id();
    m_exited.notify_all();
  }
  orvane::platform::StateRegistry& state() override { return m_state; }

  bool wait_for_exit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_exited.wait_for(lock, timeout, [&] { return m_exit_code >= 0; });
  }
  int exit_code() {
    std::lock_guard lock(m_mutex);
    return m_exit_code;
  }
  std::thread::id exit_thread() {
    std::lock_guard lock(m_mutex);
    return m_exit_thread;
  }
  int events() const { return m_events; }

 private:
  std::mutex m_mutex;
  std::condition_variable m_exited;
  int m_exit_code = -1;
  std::thread::id m_exit_thread;
  std::atomic<int> m_events{0};
  orvane::platform::StateRegistry m_state;
};

// A temporary folder as TMPDIR and a fake "xdg-open" first on PATH, so an
// install of a ".deb" starts a harmless program.
class ExitThread : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-tsan-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    std::filesystem::create_directories(m_root + "/bin");
    std::ofstream(m_root + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
    ::chmod((m_root + "/bin/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    m_path.emplace("PATH", m_root + "/bin:" + (path ? path : "/usr/bin:/bin"));
    m_tmpdir.emplace("TMPDIR", m_root + "/tmp");
    m_cache.emplace("XDG_CACHE_HOME", m_root + "/cache");
  }
  void TearDown() override {
    m_path.reset();
    m_tmpdir.reset();
    m_cache.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::string m_root;
  std::optional<orvane::testing::ScopedEnv> m_path;
  std::optional<orvane::testing::ScopedEnv> m_tmpdir;
  std::optional<orvane::testing::ScopedEnv> m_cache;
};

TEST_F(ExitThread, AsksForExitFromItsOwnThreadWhileTheMainThreadKeepsServing) {
  RecordingApp app;
  orvane::update::DownloadSlot slot("exit-thread-test");
  ASSERT_TRUE(orvane::update::begin_download(slot, "setup.deb", 3));
  ASSERT_TRUE(orvane::update::append_chunk(slot, app, "QUJD"));
  auto installed = orvane::update::install_download(slot, app);
  ASSERT_TRUE(installed) << installed.error();
  const auto asked = std::chrono::steady_clock::now();

  // The main thread goes on using the slot and the application while the
  // exit thread waits: a second download, its pieces and its install.
  ASSERT_TRUE(orvane::update::begin_download(slot, "other.deb", 0));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(orvane::update::append_chunk(slot, app, "QUJD"));

  ASSERT_TRUE(app.wait_for_exit(5s));
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_NE(app.exit_thread(), std::this_thread::get_id());
  EXPECT_GE(std::chrono::steady_clock::now() - asked,
            orvane::update::kExitDelayAfterInstall - 50ms);
  EXPECT_EQ(app.events(), 51);
}

// The user may close the window, and main destroy the application, within
// the delay: the waiting thread must then leave the application alone.
TEST_F(ExitThread, ApplicationDestroyedWithinTheDelayIsNeverCalled) {
  class CountingApp final : public orvane::platform::AppHandle {
   public:
    explicit CountingApp(std::atomic<int>& requests) : m_requests(requests) {}
    void emit(std::string_view, const orvane::platform::Json&) override {}
    void request_exit(int) override { ++m_requests; }
    orvane::platform::StateRegistry& state() override { return m_state; }

   private:
    std::atomic<int>& m_requests;
    orvane::platform::StateRegistry m_state;
  };
  std::atomic<int> requests{0};
  auto app = std::make_unique<CountingApp>(requests);
  orvane::update::DownloadSlot slot("exit-thread-test");
  ASSERT_TRUE(orvane::update::begin_download(slot, "setup.deb", 3));
  ASSERT_TRUE(orvane::update::append_chunk(slot, *app, "QUJD"));
  auto installed = orvane::update::install_download(slot, *app);
  ASSERT_TRUE(installed) << installed.error();
  app.reset();

  std::this_thread::sleep_for(orvane::update::kExitDelayAfterInstall + 500ms);
  EXPECT_EQ(requests.load(), 0);
}

// The GTK application takes the exit request from another thread and ends
// its loop with that code. A request that comes once the loop has ended (the
// window closed within the delay after an install) is taken on the main
// thread, if at all, and does nothing there: the main thread's own way out
// of run() ends the process. Were it run on the asking thread, this process
// would end there with code 9.
TEST(GtkAppExit, RequestFromAnotherThreadEndsTheLoopAndALateOneDoesNothing) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  auto context = orvane::shell::create_build_context();
  ASSERT_TRUE(context) << context.error();
  std::atomic<orvane::platform::App*> running{nullptr};
  orvane::platform::AppBuilder builder;
  builder.setup([&](orvane::platform::App& app) -> orvane::Result<void> {
    running = &app;
    return {};
  });
  auto app = builder.build(std::move(context).value());
  ASSERT_TRUE(app) << app.error();
  std::thread asker([&] {
    while (!running.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    running.load()->request_exit(7);
  });
  const int code = app.value()->run();
  asker.join();
  EXPECT_EQ(code, 7);

  std::thread late([&] { running.load()->request_exit(9); });
  late.join();
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
  app.value().reset();
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
