// The speech commands over the machine's own speech service, started for
// this test alone (its own runtime folder and home) and killed at the end.
// Without working sound output the service stops answering after a couple
// of utterances, and every later cancel request hangs: the window must keep
// answering all the same.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/speech_e2e.h"

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

bool on_path(const char* program) {
  char* found = g_find_program_in_path(program);
  g_free(found);
  return found != nullptr;
}

struct Process {
  int pid = 0;
  int parent = 0;
};

// Every process whose environment names `entry` ("NAME=value") as it was
// started: only what this test started carries its own runtime folder.
std::vector<Process> processes_started_with(const std::string& entry) {
  std::vector<Process> found;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator("/proc", error)) {
    const std::string name = folder.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ_file(folder.path() / "environ");
    bool carries = false;
    for (std::string item; std::getline(environ_file, item, '\0');) carries |= item == entry;
    if (!carries) continue;
    std::ifstream stat_file(folder.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    found.push_back({std::stoi(name), std::atoi(stat.c_str() + close + 4)});
  }
  return found;
}

class RealSpeechService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("spd-say") || !on_path("speech-dispatcher"))
      GTEST_SKIP() << "speech-dispatcher is not installed (spd-say and speech-dispatcher)";
    char* made = g_dir_make_tmp("orvane-speechd-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    m_dir = made;
    g_free(made);
    fs::create_directory(m_dir / "run");
    fs::create_directory(m_dir / "home");
    chmod((m_dir / "run").c_str(), 0700);
    m_env.emplace_back("XDG_RUNTIME_DIR", (m_dir / "run").string());
    m_env.emplace_back("HOME", (m_dir / "home").string());
    m_env.emplace_back("XDG_CONFIG_HOME", (m_dir / "home" / ".config").string());
    m_env.emplace_back("XDG_CACHE_HOME", (m_dir / "home" / ".cache").string());
    for (const char* name : {"SPEECHD_ADDRESS", "SPEECHD_HOST", "SPEECHD_PORT"})
      m_env.emplace_back(name, std::nullopt);
    m_mark = "XDG_RUNTIME_DIR=" + (m_dir / "run").string();
    load_page(main_window(), page_with_script(""), kPanel);
  }

  void TearDown() override {
    if (m_dir.empty()) return;
    // The service and its voice modules first: they do not belong to the
    // shell, which starts them only through its speech engine.
    for (const Process& p : processes_started_with(m_mark))
      if (p.parent != getpid()) kill(p.pid, SIGKILL);
    // Utterances still waiting for the service end once it has gone, and
    // the shell collects them.
    EXPECT_TRUE(spin_until([] { return live_children_named("spd-say").empty(); }, 10s));
    EXPECT_TRUE(spin_until([] { return defunct_children().empty(); }, 10s));
    for (const Process& p : processes_started_with(m_mark)) kill(p.pid, SIGKILL);
    m_env.clear();
    std::error_code error;
    fs::remove_all(m_dir, error);
  }

  fs::path m_dir;
  std::string m_mark;
  std::list<testing::ScopedEnv> m_env;  // not movable, so not a vector
};

TEST_F(RealSpeechService, EverySpeakIsAnsweredAndTheWindowStaysResponsive) {
  EXPECT_EQ(invoke(main_window(), "tts_available").value, true);
  std::string took;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    js(main_window(), "window.__begun = performance.now();"
                      "window.__spoken = __ORVANE_HOST__.invoke('tts_speak', { text: 'speech " +
                          std::to_string(i) +
                          "', lang: 'en' }).then(v => ({ ok: true, value: v, took: "
                          "performance.now() - window.__begun }), e => ({ ok: false, value: "
                          "String(e) }));");
    const Json times = js(main_window(), kVersionRoundTrips);
    ASSERT_TRUE(times.is_array());
    for (const Json& ms : times) EXPECT_LT(ms.get<double>(), 100.0 * kSlowBuild) << times.dump();
    const Json spoken = js(main_window(), "return await window.__spoken;");
    EXPECT_EQ(spoken["ok"], true) << spoken.dump();
    EXPECT_EQ(spoken["value"], nullptr) << spoken.dump();
    took += (took.empty() ? "" : ",") + spoken["took"].dump();
  }
  // How long each speak took to be answered: a cancel that hangs ends at
  // the 2 s limit.
  RecordProperty("speak_answer_ms", took);
  EXPECT_EQ(invoke(main_window(), "tts_stop").value, nullptr);
}

}  // namespace
}  // namespace orvane::e2e
