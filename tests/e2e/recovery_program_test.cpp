// The real executable, built with its panel address on a port of 127.0.0.1
// where nothing listens at first: it starts on its error page and shows the
// panel once the server comes up, with nobody touching it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/recovery_support.h"

namespace orvane::e2e {
namespace {

TEST(RecoveryProgram, StartsBeforeItsServerAndShowsThePanelOnceItIsUp) {
  const int port = ORVANE_LOCAL_PANEL_PORT;
  char pattern[] = "/tmp/orvane-recovery-program-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  PanelServer server(port, folder + "/panel.log");

  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  std::optional<Clock::time_point> server_up;
  bool server_failed = false;
  std::optional<Clock::duration> loaded_after;
  // A profile of its own: the panel is served cacheable, so a run that found
  // it in a shared cache would show it before the server is up and never
  // report a load.
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + folder + "/data",
                                        "XDG_CACHE_HOME=" + folder + "/cache"};
  ProgramRun run =
      run_program({build_dir() + "/orvane-qaltis-recovery-panel"}, env, 60s, [&](int pid) {
        if (loaded_after || server_failed) return;
        if (!server_up && Clock::now() - began > 1500ms) {
          if (server.start())
            server_up = Clock::now();
          else
            server_failed = true;
        }
        // The panel's script reports its load; then the run is over.
        if (server_up && server.count("/loaded") > 0) {
          loaded_after = Clock::now() - *server_up;
          kill(pid, SIGKILL);
        }
      });
  ASSERT_FALSE(server_failed) << "the stand-in server did not start on port " << port;
  ASSERT_TRUE(server_up);
  // Still running until stopped: the failed first load did not end it.
  EXPECT_FALSE(run.exited) << "exit code " << run.exit_code << "\n" << run.standard_error;
  EXPECT_EQ(run.signal, SIGKILL);
  ASSERT_TRUE(loaded_after) << "the panel never loaded";
  EXPECT_LT(*loaded_after, 10s);
  EXPECT_GE(server.count("/app/qaltis?standalone=1"), 1);
  EXPECT_EQ(server.count("/loaded"), 1);
  server.stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace orvane::e2e
