// The real engine over child processes, with a stand-in `spd-say` first on
// the search path and the system's own `which`.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "speech/availability.h"
#include "speech/engine.h"
#include "speech/queue.h"
#include "speech/tts.h"
#include "tests/support/process_state.h"
#include "tests/support/scoped_env.h"

namespace orvane::speech {
namespace {

namespace fs = std::filesystem;
using orvane::testing::ends_soon;
using orvane::testing::process_state;

constexpr const char* kEndOfRecord = "--end of call--";

// One run of the stand-in engine: where its standard streams pointed, and
// its arguments.
struct Record {
  std::string in, out, err;
  std::vector<std::string> args;
};

std::string link_target(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

void write_executable(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

struct ChildCount {
  int running = 0;
  int defunct = 0;
  int total() const { return running + defunct; }
};

// Children of this process, found by the parent id in /proc/<pid>/stat.
ChildCount children_of_this_process() {
  ChildCount count;
  const std::string self = std::to_string(getpid());
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;  // gone meanwhile
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid != self) continue;
    if (state == "Z")
      ++count.defunct;
    else
      ++count.running;
  }
  return count;
}

// Lets the main loop collect finished children until `done` holds or a
// generous deadline passes; the deadline only keeps a broken run from
// hanging.
bool iterate_main_loop_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

class ProcessEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("orvane-speech-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    m_dir = made;
    g_free(made);
    m_log = m_dir / "calls.log";
    fs::create_directory(m_dir / "bin");
    // The log's path comes from g_dir_make_tmp and needs no shell quoting
    // beyond the single quotes.
    write_executable(m_dir / "bin" / "spd-say",
                     "#!/bin/sh\n"
                     "in=$(readlink /proc/$$/fd/0)\n"
                     "out=$(readlink /proc/$$/fd/1)\n"
                     "err=$(readlink /proc/$$/fd/2)\n"
                     "printf '%s\\n' \"in=$in\" \"out=$out\" \"err=$err\" \"$@\" '" +
                         std::string(kEndOfRecord) + "' >> '" + m_log.string() + "'\n");
    const char* path = std::getenv("PATH");
    use_path((m_dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  void TearDown() override {
    m_path.reset();
    std::error_code error;
    fs::remove_all(m_dir, error);
  }

  // PATH for the rest of the test; TearDown puts the old one back.
  void use_path(const std::string& path) { m_path.emplace("PATH", path); }

  std::vector<Record> records() const {
    std::vector<Record> out;
    std::ifstream log(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      if (line != kEndOfRecord) {
        lines.push_back(line);
        continue;
      }
      Record r;
      if (lines.size() >= 3) {
        r.in = lines[0].substr(3);
        r.out = lines[1].substr(4);
        r.err = lines[2].substr(4);
        r.args.assign(lines.begin() + 3, lines.end());
      }
      out.push_back(r);
      lines.clear();
    }
    return out;
  }

  fs::path m_dir;
  fs::path m_log;
  std::optional<orvane::testing::ScopedEnv> m_path;
  ProcessSpeechEngine m_engine;
  platform::WaitCanceller m_never;  // ends no wait early
  Speaking m_speaking;              // the utterance last started
};

TEST_F(ProcessEngine, FindsTheEngineOnTheSearchPath) {
  EXPECT_EQ(m_engine.find_speech_engine(m_never), (EngineSearch{"spd-say", true}));
}

TEST_F(ProcessEngine, FindsNothingWhenTheEngineOrWhichIsMissing) {
  char* which = g_find_program_in_path("which");
  ASSERT_NE(which, nullptr);
  fs::create_directory(m_dir / "only-which");
  fs::create_symlink(which, m_dir / "only-which" / "which");
  g_free(which);
  fs::create_directory(m_dir / "empty");

  for (const char* folder : {"only-which", "empty"}) {
    use_path((m_dir / folder).string());
    EXPECT_EQ(m_engine.find_speech_engine(m_never), (EngineSearch{std::nullopt, true})) << folder;
    auto spoken = tts_speak(m_engine, {"hello", std::nullopt, 1.0f}, m_never, m_speaking);
    ASSERT_FALSE(spoken.ok()) << folder;
    EXPECT_EQ(spoken.error(), "no tts backend") << folder;
  }
  EXPECT_TRUE(records().empty());
}

TEST_F(ProcessEngine, CancelsThenSpeaksWithTheArgumentVectorAndStreams) {
  ASSERT_TRUE(tts_speak(m_engine, {"  -x speaks  ", "fa-IR", 0.5f}, m_never, m_speaking).ok());
  ASSERT_TRUE(iterate_main_loop_until([&] { return records().size() >= 2; }));

  const auto calls = records();
  ASSERT_EQ(calls.size(), 2u);
  const std::string own_in = link_target("/proc/self/fd/0");
  const std::string own_out = link_target("/proc/self/fd/1");
  const std::string own_err = link_target("/proc/self/fd/2");

  // The cancel inherits all three streams.
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"-C"});
  EXPECT_EQ(calls[0].in, own_in);
  EXPECT_EQ(calls[0].out, own_out);
  EXPECT_EQ(calls[0].err, own_err);

  // The utterance keeps standard input and says nothing on the terminal.
  EXPECT_EQ(calls[1].args,
            (std::vector<std::string>{"-r", "-50", "-l", "fa", "--", "  -x speaks  "}));
  EXPECT_EQ(calls[1].in, own_in);
  EXPECT_EQ(calls[1].out, "/dev/null");
  EXPECT_EQ(calls[1].err, "/dev/null");
}

TEST_F(ProcessEngine, StopRunsOneCancel) {
  tts_stop(m_engine, m_never, m_speaking);
  // The cancel is waited for, so its record is already complete.
  const auto calls = records();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"-C"});
}

TEST_F(ProcessEngine, ReportsTheSystemErrorWhenTheEngineCannotStart) {
  // Executable, so `which` finds it, but it cannot be run.
  write_executable(m_dir / "bin" / "spd-say", "#!/nonexistent/interpreter\n");
  // A failed start sends the search on along PATH, so an engine installed on
  // this machine must not be on it.
  char* which = g_find_program_in_path("which");
  ASSERT_NE(which, nullptr);
  fs::create_directory(m_dir / "only-which");
  fs::create_symlink(which, m_dir / "only-which" / "which");
  g_free(which);
  use_path((m_dir / "bin").string() + ":" + (m_dir / "only-which").string());
  auto spoken = tts_speak(m_engine, {"hello", std::nullopt, 1.0f}, m_never, m_speaking);
  ASSERT_FALSE(spoken.ok());
  EXPECT_EQ(spoken.error(), platform::os_error_text(ENOENT));
  EXPECT_EQ(spoken.error(), "No such file or directory (os error 2)");
}

class HangingCancel : public ProcessEngine {
 protected:
  void SetUp() override {
    ProcessEngine::SetUp();
    m_sleeper = m_dir / "sleeper.pid";
    // The cancel hangs in a child of its own, as a script's would; the
    // utterance ends at once.
    write_executable(m_dir / "bin" / "spd-say",
                     "#!/bin/sh\n"
                     "echo \"$@\" >> '" + m_log.string() + "'\n"
                     "[ \"$1\" = -C ] || exit 0\n"
                     "/bin/sleep 60 & echo $! > '" + m_sleeper.string() + "'\n"
                     "wait\n");
  }

  pid_t sleeper() const {
    pid_t pid = 0;
    std::ifstream(m_sleeper) >> pid;
    return pid;
  }

  fs::path m_sleeper;
};

TEST_F(HangingCancel, IsKilledAtTheLimitWithWhatItStartedAndTheSpeechGoesOn) {
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      tts_speak(m_engine, {"after the hang", std::nullopt, 1.0f}, m_never, m_speaking).ok());
  const auto waited = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(waited, kHelperLimit);
  EXPECT_LT(waited, kHelperLimit + std::chrono::seconds(20));

  const pid_t sleeper_pid = sleeper();
  ASSERT_GT(sleeper_pid, 0);
  // Killed with its group; only a parent that never reaps could leave it a
  // defunct entry.
  EXPECT_TRUE(ends_soon(sleeper_pid)) << process_state(sleeper_pid);

  ASSERT_TRUE(iterate_main_loop_until([&] {
    std::ifstream log(m_log);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text == "-C\n-r 0 -- after the hang\n";
  }));
  // The utterance ends by itself and whoever holds it collects it.
  ASSERT_NE(m_speaking, nullptr);
  EXPECT_TRUE(iterate_main_loop_until(
      [&] { return m_speaking->ended() && children_of_this_process().total() == 0; }));
}

TEST_F(HangingCancel, EndsAtOnceWhenTheWaitIsCancelled) {
  platform::WaitCanceller stop;
  std::thread canceller([&] {
    // Once the cancel is running, from another thread as a queue going away
    // would.
    for (int i = 0; i < 1000 && sleeper() == 0; ++i) g_usleep(2000);
    stop.cancel();
  });
  const auto begun = std::chrono::steady_clock::now();
  tts_stop(m_engine, stop, m_speaking);
  const auto waited = std::chrono::steady_clock::now() - begun;
  canceller.join();
  EXPECT_LT(waited, kHelperLimit);
  ASSERT_GT(sleeper(), 0);
  EXPECT_TRUE(ends_soon(sleeper())) << process_state(sleeper());

  // Cancelled for good: nothing more is started.
  std::error_code error;
  fs::remove(m_log, error);
  tts_stop(m_engine, stop, m_speaking);
  EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(ProcessEngine, LeavesNoDefunctChildrenAfterABurst) {
  // The scan must see a child that nobody collects, or its zero below
  // would prove nothing.
  auto unreaped = platform::spawn({"true"}, {});
  ASSERT_TRUE(unreaped.ok());
  ASSERT_TRUE(iterate_main_loop_until([] { return children_of_this_process().defunct >= 1; }));
  ASSERT_EQ(waitpid(*unreaped, nullptr, 0), *unreaped);

  // Each utterance kept apart, so that none is cut short by the next one's
  // cancel and every one must be collected when it ends.
  constexpr int kRequests = 200;
  std::vector<Speaking> utterances(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(
        tts_speak(m_engine, {"utterance " + std::to_string(i), "en", 1.0f}, m_never, utterances[i])
            .ok())
        << i;
    ASSERT_NE(utterances[i], nullptr) << i;
  }
  EXPECT_TRUE(iterate_main_loop_until([&] {
    for (Speaking& utterance : utterances)
      if (!utterance->ended()) return false;
    return children_of_this_process().total() == 0;
  }));
  const ChildCount left = children_of_this_process();
  EXPECT_EQ(left.defunct, 0);
  EXPECT_EQ(left.running, 0);

  int said = 0;
  for (const auto& r : records()) said += r.args.size() > 1 && r.args[0] == "-r";
  EXPECT_EQ(said, kRequests);
}

TEST_F(ProcessEngine, OnlyAProbeThatRanToItsEndIsCertain) {
  platform::WaitCanceller cancelled;
  cancelled.cancel();
  EXPECT_EQ(m_engine.find_speech_engine(cancelled), (EngineSearch{std::nullopt, false}));

  // Cut short, the probe is asked again, and its first real answer is kept.
  AvailabilityCache cache;
  EXPECT_FALSE(cache.available(m_engine, cancelled));
  EXPECT_EQ(cache.known(), std::nullopt);
  EXPECT_TRUE(cache.available(m_engine, m_never));
  EXPECT_EQ(cache.known(), std::optional<bool>(true));
}

TEST_F(ProcessEngine, AnUtteranceThatIsOnlySlowIsNotCutShortByTheNextCancel) {
  const fs::path said = m_dir / "said.log";
  write_executable(m_dir / "bin" / "spd-say",
                   "#!/bin/sh\n"
                   "[ \"$1\" = -C ] && exit 0\n"
                   "/bin/sleep 0.2\n"
                   "echo \"$4\" >> '" +
                       said.string() + "'\n");
  for (const char* text : {"one", "two"})
    ASSERT_TRUE(tts_speak(m_engine, {text, std::nullopt, 1.0f}, m_never, m_speaking).ok()) << text;
  // "one" had finished within the grace, before "two" started.
  std::ifstream log(said);
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first, "one");
  ASSERT_NE(m_speaking, nullptr);
  EXPECT_TRUE(iterate_main_loop_until([&] { return m_speaking->ended(); }));
  std::ifstream again(said);
  std::string both((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(both, "one\ntwo\n");
}

// Utterances that never end, each with a child of its own in its group, as
// when the speech service stops answering.
class HangingUtterance : public ProcessEngine {
 protected:
  void SetUp() override {
    ProcessEngine::SetUp();
    m_pids = m_dir / "utterances.pid";
    write_executable(m_dir / "bin" / "spd-say",
                     "#!/bin/sh\n"
                     "[ \"$1\" = -C ] && exit 0\n"
                     "/bin/sleep 30 &\n"
                     "echo $! $$ >> '" +
                         m_pids.string() +
                         "'\n"
                         "exec /bin/sleep 30\n");
  }

  // Every process the utterances have started so far.
  std::vector<pid_t> utterance_processes() const {
    std::vector<pid_t> pids;
    std::ifstream in(m_pids);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  }

  std::vector<pid_t> running(const std::vector<pid_t>& pids) const {
    std::vector<pid_t> alive;
    for (pid_t pid : pids) {
      const std::string state = process_state(pid);
      if (!state.empty() && state != "Z") alive.push_back(pid);
    }
    return alive;
  }

  bool all_end_soon(const std::vector<pid_t>& pids) const {
    bool all = true;
    for (pid_t pid : pids) all = ends_soon(pid) && all;
    return all;
  }

  fs::path m_pids;
};

TEST_F(HangingUtterance, AQueueKeepsAtMostOneRunningAndNoneOnceItGoes) {
  auto queue = std::make_unique<SpeechQueue>(std::make_shared<ProcessSpeechEngine>(),
                                             std::make_shared<AvailabilityCache>());
  constexpr int kSpeaks = 5;
  int answered = 0;
  for (int i = 0; i < kSpeaks; ++i) {
    queue->speak(prepare_speech({"hanging " + std::to_string(i), std::nullopt, 1.0f}).value(),
                 platform::Responder([&](bool ok, const platform::Json& value) {
                   EXPECT_TRUE(ok) << value.dump();
                   ++answered;
                 }));
    ASSERT_TRUE(iterate_main_loop_until([&] { return answered == i + 1; })) << i;
    // Each utterance has written down its processes before the next starts.
    ASSERT_TRUE(iterate_main_loop_until([&] {
      return utterance_processes().size() == 2u * (i + 1);
    })) << i;
  }
  const std::vector<pid_t> all = utterance_processes();
  const std::vector<pid_t> earlier(all.begin(), all.end() - 2);
  const std::vector<pid_t> last(all.end() - 2, all.end());
  // Killed, whole groups, as soon as the next cancel had ended.
  EXPECT_TRUE(all_end_soon(earlier));
  EXPECT_EQ(running(earlier), std::vector<pid_t>{});
  EXPECT_EQ(running(last), last);
  EXPECT_EQ(children_of_this_process().running, 1);

  queue.reset();
  EXPECT_TRUE(all_end_soon(last));
  EXPECT_EQ(running(all), std::vector<pid_t>{});
  EXPECT_EQ(children_of_this_process().total(), 0);
}

}  // namespace
}  // namespace orvane::speech
