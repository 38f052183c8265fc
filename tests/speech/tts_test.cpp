/*
 * Runs speaking and stopping against a fake engine that records each call, and compares the record
 * with what should have been asked. A speak first checks the language, then probes for the engine,
 * then looks at the text; only then does it cancel and start the utterance. The tests pin that
 * order by showing which calls are absent when an earlier step ends the request. Each case takes a
 * fresh engine, so its record starts empty.
 */
#include "speech/tts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "tests/support/repeat.h"

namespace orvane::speech {
namespace {

using orvane::testing::repeat;
using testing::cancel_call;
using testing::EngineCall;
using testing::FakeSpeechEngine;
using testing::probe_call;
using testing::utterance_call;

// Nothing here ends waits early.
const platform::WaitCanceller& never_stopped() {
  // Static, so that the returned reference stays valid after the call and all tests can share it.
  static platform::WaitCanceller canceller;
  return canceller;
}
// Each utterance is let go of at once: these tests look only at what is asked.
Result<void> speak(FakeSpeechEngine& engine, const SpeakRequest& request) {
  Speaking speaking;
  return tts_speak(engine, request, never_stopped(), speaking);
}
void stop(FakeSpeechEngine& engine) {
  Speaking speaking;
  tts_stop(engine, never_stopped(), speaking);
}

TEST(TtsSpeak, ProbesCancelsThenStartsTheUtterance) {
  FakeSpeechEngine engine;
  ASSERT_TRUE(speak(engine, {"salam", "fa-IR", 0.5f}).ok());
  // The region is dropped from "fa-IR", and the factor 0.5 becomes -50.
  const std::vector<EngineCall> expected{
      probe_call(), cancel_call(),
      utterance_call({"spd-say", "-r", "-50", "-l", "fa", "--", "salam"})};
  EXPECT_EQ(engine.calls(), expected);
}

// Each speak gets its own Speaking object here, so the second cancel cannot depend on the first
// utterance still being held.
TEST(TtsSpeak, CancelsBeforeEveryUtterance) {
  FakeSpeechEngine engine;
  ASSERT_TRUE(speak(engine, {"one", std::nullopt, 1.0f}).ok());
  ASSERT_TRUE(speak(engine, {"two", std::nullopt, 1.0f}).ok());
  const std::vector<EngineCall> expected{
      probe_call(), cancel_call(), utterance_call({"spd-say", "-r", "0", "--", "one"}),
      probe_call(), cancel_call(), utterance_call({"spd-say", "-r", "0", "--", "two"})};
  EXPECT_EQ(engine.calls(), expected);
}

// Everything after "--" is plain text to the command, so "-C --help" is spoken and not read as
// options.
TEST(TtsSpeak, PassesTextThatLooksLikeAnOptionAfterTheMarker) {
  FakeSpeechEngine engine;
  ASSERT_TRUE(speak(engine, {"-C --help", "de", 2.0f}).ok());
  ASSERT_EQ(engine.calls().size(), 3u);
  EXPECT_EQ(engine.calls()[2],
            utterance_call({"spd-say", "-r", "100", "-l", "de", "--", "-C --help"}));
}

// Cutting each of these at its first "-" or "_" leaves an empty code. That still passes "-l" with
// an empty argument, unlike a missing language, which leaves the option out.
TEST(TtsSpeak, GivesAnEmptyLanguageOptionForAnEmptyCode) {
  for (const char* lang : {"", "-IR", "_US"}) {
    FakeSpeechEngine engine;
    ASSERT_TRUE(speak(engine, {"x", lang, 1.0f}).ok());
    ASSERT_EQ(engine.calls().size(), 3u) << lang;
    EXPECT_EQ(engine.calls()[2], utterance_call({"spd-say", "-r", "0", "-l", "", "--", "x"})) << lang;
  }
}

// In the last case 10 blanks and 389 letters make 399 characters, so the 400th is the first of the
// two blanks before "tail". It must stay: the text is cut but never trimmed.
TEST(TtsSpeak, SaysTheFirst400CodePointsWithTheirBlanks) {
  const std::string grinning = "\xF0\x9F\x98\x80";
  const struct {
    const char* name;
    std::string text;
    std::string spoken;
  } cases[] = {
      {"astral characters", repeat(grinning, 450), repeat(grinning, 400)},
      {"500 letters", repeat("a", 500), repeat("a", 400)},
      {"blanks inside the cut are kept", "  hello \t", "  hello \t"},
      {"blanks at the cut are kept", repeat(" ", 10) + repeat("b", 389) + "  tail",
       repeat(" ", 10) + repeat("b", 389) + " "},
  };
  for (const auto& c : cases) {
    FakeSpeechEngine engine;
    ASSERT_TRUE(speak(engine, {c.text, std::nullopt, 1.0f}).ok()) << c.name;
    // Asserted before indexing, because a speak that found nothing to say would have recorded only
    // the probe.
    ASSERT_EQ(engine.calls().size(), 3u) << c.name;
    EXPECT_EQ(engine.calls()[2].argv.back(), c.spoken) << c.name;
  }
}

// White space is judged on the cut text, so 400 blanks followed by words count as silent. Such a
// speak still succeeds, but goes no further than the probe: it neither cancels nor starts
// anything.
TEST(TtsSpeak, SaysNothingWhenTheCutIsOnlyWhiteSpace) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"ASCII blanks", " \t\r\n"},
      {"Unicode blanks", "\xE3\x80\x80\xC2\xA0\xE2\x80\xA8\xC2\x85"},
      {"400 blanks, then words", repeat(" ", 400) + "words after the cut"},
      {"400 ideographic spaces, then words", repeat("\xE3\x80\x80", 400) + "x"},
  };
  for (const auto& c : cases) {
    FakeSpeechEngine engine;
    EXPECT_TRUE(speak(engine, {c.text, "fa-IR", 1.0f}).ok()) << c.name;
    EXPECT_EQ(engine.calls(), std::vector<EngineCall>{probe_call()}) << c.name;
  }
}

// 450 pairs of "a" and U+0000 are 900 characters. Removing the zeros first leaves 450 letters, of
// which 400 are spoken; cutting first would leave only 200.
TEST(TtsSpeak, LeavesU0000OutOfTheText) {
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> spoken;  // nothing: only the probe runs
  } cases[] = {
      {"between words", "before" + nul + "after", "beforeafter"},
      {"in front of an option-like text", nul + "-r 100", "-r 100"},
      {"around a multi-byte character", nul + "\xD8\xB3" + nul, "\xD8\xB3"},
      // Left out before the cut, so it takes no place in it.
      {"does not count towards the cut", repeat("a" + nul, 450), repeat("a", 400)},
      {"nothing else but blanks", nul + " " + nul + nul, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSpeechEngine engine;
    ASSERT_TRUE(speak(engine, {c.text, std::nullopt, 1.0f}).ok()) << c.name;
    const auto calls = engine.calls();
    if (!c.spoken) {
      EXPECT_EQ(calls, std::vector<EngineCall>{probe_call()}) << c.name;
      continue;
    }
    ASSERT_EQ(calls.size(), 3u) << c.name;
    EXPECT_EQ(calls[2], utterance_call({"spd-say", "-r", "0", "--", *c.spoken})) << c.name;
  }
}

// The limit counts characters, not bytes: 35 two-byte characters are 70 bytes and still pass,
// while "en-" with 33 more letters makes 36 and fails. The "fa" case gives its length of 6
// explicitly, since otherwise the string would end at the zero byte and be the valid code "fa".
TEST(TtsSpeak, RefusesALanguageNoTagCouldBeBeforeAnyProcess) {
  const std::string too_long =
      "invalid args `lang` for command `tts_speak`: invalid length, expected a language tag of "
      "at most 35 characters";
  const std::string with_nul =
      "invalid args `lang` for command `tts_speak`: invalid value: a string with U+0000, "
      "expected a language tag";
  const struct {
    const char* name;
    std::string lang;
    std::optional<std::string> error;  // nothing: spoken with this code
    std::string code;
  } cases[] = {
      {"35 characters", "en-" + repeat("x", 32), std::nullopt, "en"},
      {"35 two-byte characters", repeat("\xC3\xA9", 35), std::nullopt, repeat("\xC3\xA9", 35)},
      {"36 characters", "en-" + repeat("x", 33), too_long, ""},
      {"a megabyte", repeat("a", 1 << 20), too_long, ""},
      {"U+0000 after the code", std::string("fa\0-IR", 6), with_nul, ""},
      {"only U+0000", std::string(1, '\0'), with_nul, ""},
  };
  for (const auto& c : cases) {
    FakeSpeechEngine engine;
    auto spoken = speak(engine, {"salam", c.lang, 1.0f});
    if (c.error) {
      ASSERT_FALSE(spoken.ok()) << c.name;
      EXPECT_EQ(spoken.error(), *c.error) << c.name;
      // Not even the probe has run, so the refusal does not depend on whether an engine is
      // installed.
      EXPECT_TRUE(engine.calls().empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(spoken.ok()) << c.name;
    const auto calls = engine.calls();
    ASSERT_EQ(calls.size(), 3u) << c.name;
    EXPECT_EQ(calls[2], utterance_call({"spd-say", "-r", "0", "-l", c.code, "--", "salam"}))
        << c.name;
  }
}

TEST(TtsSpeak, FailsWithoutAnEngineBeforeLookingAtTheText) {
  // The blank text would succeed silently if the engine were there; its failing here shows that
  // the probe decides first.
  for (const char* text : {"hello", "   "}) {
    FakeSpeechEngine engine;
    engine.installed = false;
    auto spoken = speak(engine, {text, std::nullopt, 1.0f});
    ASSERT_FALSE(spoken.ok()) << text;
    EXPECT_EQ(spoken.error(), "no tts backend");
    EXPECT_EQ(engine.calls(), std::vector<EngineCall>{probe_call()});
  }
}

TEST(TtsSpeak, ReportsAnUtteranceThatCannotStartAfterTheCancel) {
  FakeSpeechEngine engine;
  engine.fail_starts_with("No such file or directory (os error 2)");
  auto spoken = speak(engine, {"hello", std::nullopt, 1.0f});
  ASSERT_FALSE(spoken.ok());
  EXPECT_EQ(spoken.error(), "No such file or directory (os error 2)");
  // The failed start is recorded as the third call. The cancel came before it, so earlier speech
  // has been cancelled even though nothing new follows.
  ASSERT_EQ(engine.calls().size(), 3u);
  EXPECT_EQ(engine.calls()[1], cancel_call());
}

// Stopping follows the same rule as speaking: without an engine there is nothing to cancel, and
// the probe is the only call.
TEST(TtsStop, CancelsOnlyWhenTheEngineIsFound) {
  FakeSpeechEngine engine;
  stop(engine);
  EXPECT_EQ(engine.calls(), (std::vector<EngineCall>{probe_call(), cancel_call()}));

  FakeSpeechEngine missing;
  missing.installed = false;
  stop(missing);
  EXPECT_EQ(missing.calls(), std::vector<EngineCall>{probe_call()});
}

}  // namespace
}  // namespace orvane::speech
