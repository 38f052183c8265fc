// The program run as a child: closing its window while a speech cancel
// hangs ends it at once, and the hanging cancel with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/x11_window.h"
#include "tests/support/process_state.h"

namespace orvane::e2e {
namespace {

using orvane::testing::ends_soon;
using orvane::testing::process_state;

// The process whose id the fake wrote to `pid_file` is gone, or is a zombie
// left for whoever waits for it.
void expect_ended(const std::string& pid_file, const std::string& what) {
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0) << "no process id for " << what;
  ends_soon(pid);  // what it came to is checked below
  const std::string state = process_state(pid);
  EXPECT_TRUE(state.empty() || state == "Z") << what << " is still " << state;
}

TEST(SpeakingProgram, ClosesAtOnceWhileASpeechCancelHangs) {
  XConnection x;
  ASSERT_TRUE(x);

  FakePrograms fakes;
  const std::string cancel_pid = fakes.folder() + "/cancel.pid";
  // The child inherits the fakes' search path. Its cancel never ends.
  fakes.add("spd-say", "[ \"$1\" = -C ] && { echo $$ > '" + cancel_pid +
                           "'; exec /bin/sleep 60; }\nexit 0");

  using Clock = std::chrono::steady_clock;
  bool closing = false;
  Clock::time_point asked{};
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-speaking"}, {}, 30s, [&](int pid) {
    if (closing || fakes.calls("spd-say").empty()) return;
    for (XWindowId window : x11_shown_by(x.display(), pid)) {
      x11_ask_to_close(x.display(), window);
      closing = true;
      asked = Clock::now();
    }
  });
  const auto took = Clock::now() - asked;

  ASSERT_TRUE(closing) << "the window never showed, or the cancel never ran\n"
                       << run.standard_error;
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);
  RecordProperty("close_to_exit_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // Well before the hanging cancel's own limit of 2 s would have ended it;
  // a sanitizer build only shows that the close does not hang.
  EXPECT_LT(took, 1800ms * kSlowBuild);
  EXPECT_EQ(fakes.calls("spd-say"), (std::vector<std::vector<std::string>>{{"-C"}}));

  expect_ended(cancel_pid, "the hanging cancel");
}

TEST(SpeakingProgram, AnUtteranceThatNeverEndsGoesWithTheProgram) {
  XConnection x;
  ASSERT_TRUE(x);

  FakePrograms fakes;
  const std::string utterance_pid = fakes.folder() + "/utterance.pid";
  // The service took the utterance and never lets it go.
  fakes.add("spd-say", "[ \"$1\" = -C ] && exit 0\necho $$ > '" + utterance_pid + ".part' && mv '" +
                           utterance_pid + ".part' '" + utterance_pid + "'\nexec /bin/sleep 30");

  bool closing = false;
  ProgramRun run = run_program({build_dir() + "/orvane-qaltis-speaking"}, {}, 30s, [&](int pid) {
    if (closing || access(utterance_pid.c_str(), F_OK) != 0) return;
    for (XWindowId window : x11_shown_by(x.display(), pid)) {
      x11_ask_to_close(x.display(), window);
      closing = true;
    }
  });

  ASSERT_TRUE(closing) << "the window never showed, or the utterance never started\n"
                       << run.standard_error;
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.standard_error;
  EXPECT_EQ(run.exit_code, 0);

  // Orphaned once the program has gone, so whoever adopted it reaps it.
  expect_ended(utterance_pid, "the utterance");
}

}  // namespace
}  // namespace orvane::e2e
