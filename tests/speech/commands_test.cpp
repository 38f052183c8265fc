/*
 * Runs the speech commands through a real command table, with a fake engine in place of child
 * processes, and checks both the answer and the ordered list of engine calls. A test invokes a
 * command by name, iterates the GLib main context until the responder fires, then reads what the
 * fake recorded. Engine, cache and table are made anew for each test, so a kept availability
 * result never reaches the next one.
 */
#include "speech/commands.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "fake_engine.h"

namespace orvane::speech {
namespace {

using platform::Json;
using testing::cancel_call;
using testing::EngineCall;
using testing::FakeSpeechEngine;
using testing::probe_call;
using testing::utterance_call;

// Turns any event or exit request into a test failure, which leaves the state registry as the only
// part a command may use.
class NoApp final : public platform::AppHandle {
 public:
  void emit(std::string_view, const Json&) override { ADD_FAILURE() << "speech emits nothing"; }
  void request_exit(int) override { ADD_FAILURE() << "speech never exits"; }
  platform::StateRegistry& state() override { return m_state; }

 private:
  platform::StateRegistry m_state;
};

// What the page would have received for one invocation.
struct Answer {
  // Whether the table accepted the command at all, kept apart from `ok`, which is the outcome the
  // command itself reported.
  bool claimed = false;
  bool answered = false;
  int answers = 0;
  bool ok = false;
  Json value;
};

class SpeechCommands : public ::testing::Test {
 protected:
  // The commands share the fixture's engine and cache, so a test can still change the engine's
  // behaviour after they are registered.
  SpeechCommands() { m_table.add(speech_commands(m_engine, m_cache)); }

  // Invokes `command` and iterates the main context, from where the speech
  // commands answer, until the answer has come (or a generous deadline).
  Answer call(const std::string& command, Json args = Json::object()) {
    // Shared with the responder's callback, which may fire after the deadline has passed and this
    // call has returned; a captured reference would dangle then.
    auto answer = std::make_shared<Answer>();
    {
      // The invocation is destroyed before the wait below starts, so a command that answers later
      // must hold the responder itself.
      platform::Invocation invocation{
          command, platform::Payload(std::move(args)), m_app,
          platform::Responder([answer](bool ok, const Json& value) {
            answer->answered = true;
            ++answer->answers;
            answer->ok = ok;
            answer->value = value;
          })};
      answer->claimed = m_table.handle(invocation);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Iterates without blocking, so that the deadline is still looked at when no source is ready.
    while (!answer->answered && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(answer->answered) << command;
    return *answer;
  }

  // The argument vector of the one utterance started since the last clear.
  std::vector<std::string> spoken_argv() {
    const auto calls = m_engine->calls();
    EXPECT_EQ(calls.size(), 3u);
    // The size check above does not stop the test, so this return keeps the indexing below within
    // bounds. The three calls are probe, cancel and utterance, in that order.
    if (calls.size() != 3u) return {};
    EXPECT_EQ(calls[1], cancel_call());
    return calls[2].argv;
  }

  std::shared_ptr<FakeSpeechEngine> m_engine = std::make_shared<FakeSpeechEngine>();
  std::shared_ptr<AvailabilityCache> m_cache = std::make_shared<AvailabilityCache>();
  platform::CommandTable m_table;
  // Last, so that its speech queue, and the thread that uses the engine, go
  // first.
  NoApp m_app;
};

// The expected `-r` value is (rate - 1) * 100: 0.5 gives -50, 2 gives 100, and 0.875 gives -12.5,
// rounded to -13. An absent or null rate counts as 1 and gives 0, and -3 stops at -90. An absent
// or null language drops `-l`, while an empty one passes it with an empty argument.
TEST_F(SpeechCommands, SpeakDecodesLanguageAndRate) {
  const struct {
    const char* name;
    Json args;
    std::vector<std::string> argv;
  } cases[] = {
      {"all given",
       {{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 0.5}},
       {"spd-say", "-r", "-50", "-l", "fa", "--", "salam"}},
      {"lang and rate absent", {{"text", "salam"}}, {"spd-say", "-r", "0", "--", "salam"}},
      {"lang and rate null",
       {{"text", "salam"}, {"lang", nullptr}, {"rate", nullptr}},
       {"spd-say", "-r", "0", "--", "salam"}},
      {"empty lang", {{"text", "hi"}, {"lang", ""}}, {"spd-say", "-r", "0", "-l", "", "--", "hi"}},
      {"POSIX lang, integer rate",
       {{"text", "hi"}, {"lang", "en_US"}, {"rate", 2}},
       {"spd-say", "-r", "100", "-l", "en", "--", "hi"}},
      {"rate rounded half away from zero",
       {{"text", "hi"}, {"rate", 0.875}},
       {"spd-say", "-r", "-13", "--", "hi"}},
      // Held as a float, 1.005 lands just below the half-way point.
      {"rate in single precision",
       {{"text", "hi"}, {"rate", 1.005}},
       {"spd-say", "-r", "0", "--", "hi"}},
      {"rate below the range",
       {{"text", "hi"}, {"rate", -3}},
       {"spd-say", "-r", "-90", "--", "hi"}},
      {"text like an option",
       {{"text", "-r 100"}, {"unknown", true}},
       {"spd-say", "-r", "0", "--", "-r 100"}},
  };
  for (const auto& c : cases) {
    // The calls of earlier cases must go first, because spoken_argv() expects exactly three.
    m_engine->clear();
    const Answer answer = call("tts_speak", c.args);
    ASSERT_TRUE(answer.claimed) << c.name;
    EXPECT_TRUE(answer.ok) << c.name << ": " << answer.value;
    EXPECT_EQ(answer.value, Json(nullptr)) << c.name;
    EXPECT_EQ(spoken_argv(), c.argv) << c.name;
  }
}

// The last three bytes are U+3000, the ideographic space, so blank text is not judged by ASCII
// alone. Neither cancel nor utterance follows the probe, yet the command succeeds.
TEST_F(SpeechCommands, SpeakOfOnlyWhiteSpaceRunsOnlyTheProbe) {
  const Answer answer = call("tts_speak", {{"text", " \t\xE3\x80\x80"}, {"lang", "de"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json(nullptr));
  EXPECT_EQ(m_engine->calls(), std::vector<EngineCall>{probe_call()});
}

// The explicit length 5 keeps U+0000 inside the last tag; without it the string would end at "en"
// and be a valid language.
TEST_F(SpeechCommands, BadArgumentsStartNothing) {
  const struct {
    const char* name;
    Json args;
    const char* key;
  } cases[] = {
      {"text missing", {{"lang", "de"}}, "text"},
      {"text null", {{"text", nullptr}}, "text"},
      {"lang a number", {{"text", "hi"}, {"lang", 5}}, "lang"},
      {"rate a string", {{"text", "hi"}, {"rate", "1.0"}}, "rate"},
      {"first failing argument wins", {{"lang", 5}, {"rate", "x"}}, "text"},
      {"lang longer than any tag", {{"text", "hi"}, {"lang", std::string(36, 'a')}}, "lang"},
      {"lang with U+0000", {{"text", "hi"}, {"lang", std::string("en\0US", 5)}}, "lang"},
  };
  for (const auto& c : cases) {
    const Answer answer = call("tts_speak", c.args);
    ASSERT_TRUE(answer.claimed) << c.name;
    EXPECT_FALSE(answer.ok) << c.name;
    const std::string prefix =
        std::string("invalid args `") + c.key + "` for command `tts_speak`: ";
    // Searching backwards from position 0 can match only at the start, so the reason after the
    // prefix is left open.
    EXPECT_EQ(answer.value.get<std::string>().rfind(prefix, 0), 0u)
        << c.name << ": " << answer.value;
  }
  // Not even a probe was made in any case: arguments are decoded before the engine is touched.
  EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(SpeechCommands, WithoutAnEngineSpeakFailsAndStopAnswersNull) {
  m_engine->installed = false;
  const Answer spoken = call("tts_speak", {{"text", "hello"}});
  EXPECT_FALSE(spoken.ok);
  EXPECT_EQ(spoken.value, Json("no tts backend"));

  const Answer stopped = call("tts_stop");
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.value, Json(nullptr));
  // One probe for each command and no cancel; a missing engine is an error for speak but leaves
  // stop with nothing to do.
  EXPECT_EQ(m_engine->calls(), (std::vector<EngineCall>{probe_call(), probe_call()}));
}

TEST_F(SpeechCommands, StopCancelsAndAnswersNull) {
  const Answer stopped = call("tts_stop", {{"extra", 1}});
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.value, Json(nullptr));
  EXPECT_EQ(m_engine->calls(), (std::vector<EngineCall>{probe_call(), cancel_call()}));
}

// The engine's error text must arrive unchanged as the value of the failed answer.
TEST_F(SpeechCommands, UtteranceStartFailureReachesThePage) {
  m_engine->fail_starts_with("Permission denied (os error 13)");
  const Answer answer = call("tts_speak", {{"text", "hello"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("Permission denied (os error 13)"));
}

TEST_F(SpeechCommands, AvailabilityIsProbedOnceAndKept) {
  m_engine->installed = false;
  EXPECT_EQ(call("tts_available", {{"extra", "keys"}}).value, Json(false));
  // A negative result is kept too, so an engine that appears later does not change the answer.
  m_engine->installed = true;
  EXPECT_EQ(call("tts_available").value, Json(false));
  EXPECT_EQ(m_engine->calls(), std::vector<EngineCall>{probe_call()});

  // Speak and stop look afresh and find the engine that came later.
  EXPECT_TRUE(call("tts_speak", {{"text", "now"}}).ok);
  EXPECT_EQ(m_engine->calls().back().kind, EngineCall::Kind::Utterance);
  // The successful speak did not refresh the kept result either.
  EXPECT_EQ(call("tts_available").value, Json(false));
}

TEST_F(SpeechCommands, AvailabilityFoundStaysTrue) {
  EXPECT_EQ(call("tts_available").value, Json(true));
  m_engine->installed = false;
  EXPECT_EQ(call("tts_available").value, Json(true));
  EXPECT_EQ(m_engine->calls(), std::vector<EngineCall>{probe_call()});
}

}  // namespace
}  // namespace orvane::speech
