// The speech commands invoked by a page on the panel's origin, with a fake
// engine on PATH that records the argument vectors it is started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/speech_e2e.h"
#include "tests/support/repeat.h"

namespace orvane::e2e {
namespace {

using Argv = std::vector<std::string>;
using testing::repeat;

// Drives the speech commands from a loaded page and checks both the answer the page gets and the
// processes that were started for it. Each invocation passes through `invoke` to the shell, which
// asks `which` for the engine and then runs it; the fakes log their arguments, and the tests
// compare those logs. An utterance may outlast its answer, so engine logs are waited for before
// they are compared. The fixture's tests share one process, while the remembered availability
// answer is checked in processes of its own, through exit codes.
const Argv kCancel = {"-C"};
// The logging `which` is given just the engine's name, so one entry like this stands for one
// probe.
const Argv kProbe = {"spd-say"};

class SpeechCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    load_page(main_window(), page_with_script(""), kPanel);
    // An engine installed on the machine must never stand in for the fake.
    use_only_fakes_with_logging_which(m_fakes);
    m_fakes.add("spd-say");
  }

  // The framework builds a new fixture for each test, so a script replaced or removed in one test
  // does not carry over to the next.
  FakePrograms m_fakes;
};

// The expected rates fit (rate - 1) * 100, rounded and held between -90 and 100: 0.5 gives -50, 5
// would give 400 and becomes 100, and 0 would give -100 and becomes -90. 1.125 gives 12.5 and so
// 13. As a float, 1.005 lies slightly below its decimal value, so the product stays under 0.5 and
// rounds to 0. A language is cut at its first `-` or `_`, which leaves "_x" empty, yet `-l` is
// still passed.
TEST_F(SpeechCommands, SpeakCancelsThenStartsTheEngineWithRateLanguageAndText) {
  // Tells the three ways of counting apart: a cut at 400 UTF-16 units would keep 200 of these, a
  // cut at 400 bytes only 100, and the expected cut at 400 code points keeps 400.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    const char* name;
    Json args;
    // Arguments of the second engine call only; the cancel before it is the same in every case.
    // The `--` keeps a text such as "-r 9 --help" from being read as options.
    Argv utterance;
  } cases[] = {
      {"text only", {{"text", "salam"}}, {"-r", "0", "--", "salam"}},
      {"null lang and rate",
       {{"text", "salam"}, {"lang", nullptr}, {"rate", nullptr}},
       {"-r", "0", "--", "salam"}},
      {"fa-IR at double speed",
       {{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 2}},
       {"-r", "100", "-l", "fa", "--", "salam"}},
      {"en_US at half speed",
       {{"text", "hello"}, {"lang", "en_US"}, {"rate", 0.5}},
       {"-r", "-50", "-l", "en", "--", "hello"}},
      {"plain code, too fast",
       {{"text", "hallo"}, {"lang", "de"}, {"rate", 5}},
       {"-r", "100", "-l", "de", "--", "hallo"}},
      {"empty lang, rate 0",
       {{"text", "a"}, {"lang", ""}, {"rate", 0}},
       {"-r", "-90", "-l", "", "--", "a"}},
      {"lang starting with a separator, negative rate",
       {{"text", "a"}, {"lang", "_x"}, {"rate", -3}},
       {"-r", "-90", "-l", "", "--", "a"}},
      {"halves away from zero, up", {{"text", "a"}, {"rate", 1.125}}, {"-r", "13", "--", "a"}},
      {"halves away from zero, down", {{"text", "a"}, {"rate", 0.875}}, {"-r", "-13", "--", "a"}},
      {"single precision just below a half",
       {{"text", "a"}, {"rate", 1.005}},
       {"-r", "0", "--", "a"}},
      {"a text that looks like options",
       {{"text", "-r 9 --help"}},
       {"-r", "0", "--", "-r 9 --help"}},
      {"a text that is one hyphen", {{"text", "-"}}, {"-r", "0", "--", "-"}},
      {"blanks around the words are kept",
       {{"text", "  two words \t"}},
       {"-r", "0", "--", "  two words \t"}},
      {"cut to 400 code points, not units or bytes",
       {{"text", repeat(emoji, 500)}},
       {"-r", "0", "--", repeat(emoji, 400)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the exact comparisons below would also see the calls of the earlier cases.
    m_fakes.clear_logs();
    JsOutcome outcome = invoke(main_window(), "tts_speak", c.args);
    EXPECT_TRUE(outcome.ok) << outcome.value.dump();
    EXPECT_EQ(outcome.value, nullptr);
    // The command answers without waiting for the utterance, so its log entry may come after the
    // answer.
    Calls calls = wait_for_calls(m_fakes, "spd-say", 2);
    EXPECT_EQ(calls, (Calls{kCancel, c.utterance}));
    EXPECT_EQ(m_fakes.calls("which"), (Calls{kProbe}));
  }
}

TEST_F(SpeechCommands, NothingToSayRunsOnlyTheProbe) {
  const std::vector<std::string> texts = {
      "", " ", "\t\n\r\v\f", "\u00a0\u2003\u3000\u2028\u0085",
      // The cut comes first: the words after it are never looked at.
      repeat(" ", 400) + "words after the cut"};
  for (const auto& text : texts) {
    SCOPED_TRACE(Json(text).dump());
    m_fakes.clear_logs();
    JsOutcome outcome = invoke(main_window(), "tts_speak", {{"text", text}, {"lang", "fa-IR"}});
    EXPECT_TRUE(outcome.ok) << outcome.value.dump();
    EXPECT_EQ(outcome.value, nullptr);
    // Must be read before the marker speech below, which adds a probe of its own.
    EXPECT_EQ(m_fakes.calls("which"), (Calls{kProbe}));
    // A speech that does start shows up after any that should not have.
    ASSERT_TRUE(invoke(main_window(), "tts_speak", {{"text", "marker"}}).ok);
    // Exactly one cancel and one utterance: blank text starts neither, so it does not cut off a
    // speech already under way.
    EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2), (Calls{kCancel, {"-r", "0", "--", "marker"}}));
  }
}

TEST_F(SpeechCommands, StopCancelsAndAnswersNull) {
  JsOutcome outcome = invoke(main_window(), "tts_stop");
  EXPECT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, nullptr);
  // Read without waiting, unlike after a speak: the cancel has to be logged by the time the stop
  // is answered.
  EXPECT_EQ(m_fakes.calls("spd-say"), (Calls{kCancel}));
  EXPECT_EQ(m_fakes.calls("which"), (Calls{kProbe}));
}

TEST_F(SpeechCommands, SpeakAnswersWhileTheEngineIsStillSpeaking) {
  // Two marker files steer the fake: the test creates `go` to release the utterance, and the
  // script creates `done` as its last step.
  const std::string go = m_fakes.folder() + "/go";
  const std::string done = m_fakes.folder() + "/done";
  // The utterance holds on until the test lets it go (for at most 20 s).
  m_fakes.add("spd-say",
              "[ \"$1\" = -C ] && exit 0\n"
              "i=0; while [ ! -e '" +
                  go +
                  "' ] && [ $i -lt 400 ]; do /bin/sleep 0.05; i=$((i+1)); done\n"
                  ": > '" +
                  done + "'");
  JsOutcome outcome = invoke(main_window(), "tts_speak", {{"text", "a long speech"}});
  EXPECT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, nullptr);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2),
            (Calls{kCancel, {"-r", "0", "--", "a long speech"}}));
  // Shows that the answer came first: the script cannot have reached its end while `go` is absent.
  EXPECT_FALSE(std::filesystem::exists(done));
  // One child, not two: the cancel has already ended and only the utterance is left.
  EXPECT_EQ(live_children_named("spd-say").size(), 1u);

  std::ofstream(go).put('\n');
  EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(done); }, 10s));
  // Has to come before the defunct check, which would also pass while the utterance is still
  // running.
  EXPECT_TRUE(spin_until([] { return live_children_named("spd-say").empty(); }, 10s));
  EXPECT_TRUE(spin_until([] { return defunct_children().empty(); }, 10s));
}

TEST_F(SpeechCommands, BadArgumentsAreRefusedBeforeAnyProcessStarts) {
  struct Case {
    Json args;
    const char* error;
  } cases[] = {
      {Json::object(),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {{{"text", nullptr}},
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {{{"text", 7}},
       "invalid args `text` for command `tts_speak`: invalid type: integer `7`, expected a string"},
      {{{"text", "a"}, {"lang", 5}},
       "invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {{{"text", "a"}, {"rate", "fast"}},
       "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", expected f32"},
      // The first bad key decides.
      {{{"text", "a"}, {"lang", true}, {"rate", "fast"}},
       "invalid args `lang` for command `tts_speak`: invalid type: boolean `true`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    JsOutcome outcome = invoke(main_window(), "tts_speak", c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, c.error);
  }
  // Not even the probe ran, so arguments are decoded before the engine is looked for.
  EXPECT_TRUE(m_fakes.calls("which").empty());
  ASSERT_TRUE(invoke(main_window(), "tts_speak", {{"text", "marker"}}).ok);
  // A process started by a refused call would show up here as an extra entry.
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2), (Calls{kCancel, {"-r", "0", "--", "marker"}}));
}

TEST_F(SpeechCommands, AnEngineThatCannotStartRejectsWithTheSystemsErrorText) {
  // Found by `which` (a regular executable file) but no program to exec.
  write_program(m_fakes, "spd-say", "this is not a program\n");
  JsOutcome outcome = invoke(main_window(), "tts_speak", {{"text", "salam"}});
  EXPECT_FALSE(outcome.ok);
  // The text for ENOEXEC, which is error 8 on Linux.
  EXPECT_EQ(outcome.value, "Exec format error (os error 8)");
  // Stop ignores the failed cancel.
  outcome = invoke(main_window(), "tts_stop");
  EXPECT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, nullptr);
}

TEST_F(SpeechCommands, AnEngineRemovedLaterIsNoticedBySpeakAndStopAtOnce) {
  ASSERT_TRUE(invoke(main_window(), "tts_speak", {{"text", "first"}}).ok);
  // Both calls must be logged before the fake is removed and the logs cleared, or a late entry
  // would spoil the counts below.
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2).size(), 2u);
  m_fakes.remove("spd-say");
  m_fakes.clear_logs();

  JsOutcome spoken = invoke(main_window(), "tts_speak", {{"text", "second"}});
  EXPECT_FALSE(spoken.ok);
  EXPECT_EQ(spoken.value, "no tts backend");
  // The probe comes before the look at the text.
  JsOutcome blank = invoke(main_window(), "tts_speak", {{"text", "   "}});
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.value, "no tts backend");
  JsOutcome stopped = invoke(main_window(), "tts_stop");
  EXPECT_TRUE(stopped.ok) << stopped.value.dump();
  EXPECT_EQ(stopped.value, nullptr);
  // One probe each for the second speak, the blank speak and the stop: these commands look again
  // every time.
  EXPECT_EQ(m_fakes.calls("which"), (Calls{kProbe, kProbe, kProbe}));

  m_fakes.add("spd-say");
  ASSERT_TRUE(invoke(main_window(), "tts_speak", {{"text", "third"}}).ok);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2), (Calls{kCancel, {"-r", "0", "--", "third"}}));
}

TEST_F(SpeechCommands, ABurstOfSpeechLeavesNoDefunctChildren) {
  constexpr int kBurst = 200;
  // Each invocation is awaited before the next, so the answers come one by one although the
  // utterances behind them may overlap.
  Json answers = js(main_window(),
                    "const answers = [];"
                    "for (let i = 0; i < " +
                        std::to_string(kBurst) +
                        "; i++) answers.push(await __ORVANE_HOST__.invoke('tts_speak', "
                        "{ text: 'burst ' + i }));"
                        "return answers;");
  ASSERT_TRUE(answers.is_array());
  EXPECT_EQ(answers.size(), std::size_t(kBurst));
  EXPECT_TRUE(
      std::all_of(answers.begin(), answers.end(), [](const Json& a) { return a.is_null(); }));

  // Utterances overlap one another, so their log lines may interleave: count
  // lines rather than read whole calls.
  const std::string log = m_fakes.folder() + "/spd-say.log";
  // Reads the log afresh on each call, since engines may still be appending to it.
  auto lines = [&] {
    std::vector<std::string> all;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  spin_until(
      [&] {
        auto all = lines();
        // Each call closes with an `--end--` line, and each speech makes two calls, so 200
        // speeches give 400. Using `>=` stops the wait even if there are too many; the exact count
        // is checked afterwards.
        return std::count(all.begin(), all.end(), "--end--") >= 2 * kBurst;
      },
      30s);
  auto all = lines();
  EXPECT_EQ(std::count(all.begin(), all.end(), "--end--"), 2 * kBurst);
  EXPECT_EQ(std::count(all.begin(), all.end(), "-C"), kBurst);
  // Whole lines are compared, so "burst 1" does not also count "burst 10".
  for (int i = 0; i < kBurst; ++i)
    EXPECT_EQ(std::count(all.begin(), all.end(), "burst " + std::to_string(i)), 1) << i;

  spin_until([] { return defunct_children().empty(); }, 10s);
  // Comparing with an empty list makes a failure print the ids left over.
  EXPECT_EQ(defunct_children(), std::vector<int>{});
}

// The availability answer lasts for the life of the process, so each of
// these runs in a process of its own, where it is the first to ask.
class SpeechAvailabilityDeathTest : public ::testing::Test {
 protected:
  // This style runs the test binary anew for the death test, so no availability answer from an
  // earlier test is inherited.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Both end the process: 0 when every check held.
[[noreturn]] void check_a_missing_engine_stays_missing() {
  FreshProcessChecks check;
  load_page(main_window(), page_with_script(""), kPanel);
  {
    FakePrograms fakes;
    use_only_fakes_with_logging_which(fakes);

    JsOutcome spoken = invoke(main_window(), "tts_speak", {{"text", "salam"}});
    check.expect(!spoken.ok, "speak without an engine rejects");
    check.expect_eq(spoken.value, "no tts backend", "speak without an engine");
    JsOutcome stopped = invoke(main_window(), "tts_stop");
    check.expect(stopped.ok, "stop without an engine resolves");
    check.expect_eq(stopped.value, nullptr, "stop without an engine");
    check.expect_eq(invoke(main_window(), "tts_available").value, false, "first answer");

    fakes.add("spd-say");
    // The first "no" is kept even though the engine can now be found.
    check.expect_eq(invoke(main_window(), "tts_available").value, false,
                    "answer once the engine is there");
    // Speak looks for itself.
    JsOutcome later = invoke(main_window(), "tts_speak", {{"text", "salam"}});
    check.expect(later.ok, "speak once the engine is there resolves");
    check.expect_eq(Json(wait_for_calls(fakes, "spd-say", 2)),
                    Json(Calls{kCancel, {"-r", "0", "--", "salam"}}), "engine calls");
    // speak, stop, the first tts_available and the last speak: the second
    // tts_available asked no one.
    check.expect_eq(Json(fakes.calls("which")), Json(Calls(4, kProbe)), "probes");
  }  // The fakes go before the process ends.
  check.finish();
}

[[noreturn]] void check_a_found_engine_stays_found() {
  FreshProcessChecks check;
  load_page(main_window(), page_with_script(""), kPanel);
  {
    FakePrograms fakes;
    use_only_fakes_with_logging_which(fakes);
    fakes.add("spd-say");

    check.expect_eq(invoke(main_window(), "tts_available").value, true, "first answer");
    fakes.remove("spd-say");
    check.expect_eq(invoke(main_window(), "tts_available").value, true,
                    "answer once the engine is gone");
    check.expect_eq(invoke(main_window(), "tts_speak", {{"text", "salam"}}).value, "no tts backend",
                    "speak once the engine is gone");
    // The first availability question and the speak each probed; the second question was answered
    // from memory.
    check.expect_eq(Json(fakes.calls("which")), Json(Calls(2, kProbe)), "probes");
    check.expect(fakes.calls("spd-say").empty(), "no engine call");
  }  // The fakes go before the process ends.
  check.finish();
}

TEST_F(SpeechAvailabilityDeathTest, AMissingEngineStaysMissingForTheProcess) {
  // Failed checks inside the child reach this test only through the exit code.
  EXPECT_EXIT(check_a_missing_engine_stays_missing(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SpeechAvailabilityDeathTest, AFoundEngineStaysFoundForTheProcess) {
  EXPECT_EXIT(check_a_found_engine_stays_found(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::e2e
