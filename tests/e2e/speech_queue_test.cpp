// Speech never holds the window: a page on the panel's origin keeps being
// served while the speech engine hangs, bursts of speech are answered and
// cleaned up, and what reaches the engine keeps its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/speech_e2e.h"

namespace orvane::e2e {
namespace {

using Argv = std::vector<std::string>;

const Argv kCancel = {"-C"};

// A generous bound for one answer of the UI thread while speech hangs.
constexpr double kLivelyMs = 100.0 * kSlowBuild;

// Starts a speak without waiting for it; its outcome lands in
// window.__speech[name].
std::string start_speak(const std::string& name, const Json& args) {
  return "window.__speech = window.__speech || {};"
         "window.__speech[" +
         Json(name).dump() + "] = __ORVANE_HOST__.invoke('tts_speak', " + args.dump() +
         ").then(v => ({ ok: true, value: v }), e => ({ ok: false, value: String(e) }));";
}

std::string start_stop(const std::string& name) {
  return "window.__speech[" + Json(name).dump() +
         "] = __ORVANE_HOST__.invoke('tts_stop', {})"
         ".then(v => ({ ok: true, value: v }), e => ({ ok: false, value: String(e) }));";
}

constexpr char kAllOutcomes[] =
    "const names = Object.keys(window.__speech);"
    "const outcomes = await Promise.all(names.map(n => window.__speech[n]));"
    "const by_name = {};"
    "names.forEach((n, i) => by_name[n] = outcomes[i]);"
    "return by_name;";

const Json kResolvedNull = {{"ok", true}, {"value", nullptr}};

class SpeechQueueE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    load_page(main_window(), page_with_script(""), kPanel);
    use_only_fakes_with_logging_which(m_fakes);
  }

  // A stand-in engine that writes each call's record in one go, so that
  // records of overlapping runs never mix; the cancel takes `cancel_body`
  // before its record is written.
  void engine_whose_cancel(const std::string& cancel_body) {
    write_program(m_fakes, "spd-say",
                  "#!/bin/sh\n"
                  "[ \"$1\" = -C ] && { " +
                      cancel_body +
                      "; }\n"
                      "printf '%s\\n' \"$@\" --end-- >> '" +
                      m_fakes.folder() + "/spd-say.log'\n");
  }

  FakePrograms m_fakes;
};

TEST_F(SpeechQueueE2e, AHangingCancelLeavesThePageServedAndIsKilled) {
  // Recorded first, then it hangs, as a cancel does when the speech service
  // stopped answering.
  m_fakes.add("spd-say", "[ \"$1\" = -C ] && exec /bin/sleep 60\nexit 0");
  js(main_window(), "window.__begun = performance.now();" +
                        start_speak("first", {{"text", "first"}}) +
                        "window.__speech.first.then(() => window.__took = "
                        "performance.now() - window.__begun);");
  ASSERT_EQ(wait_for_calls(m_fakes, "spd-say", 1), Calls{kCancel});

  const Json times = js(main_window(), kVersionRoundTrips);
  ASSERT_TRUE(times.is_array());
  RecordProperty("version_round_trips_ms", times.dump());
  for (const Json& ms : times) EXPECT_LT(ms.get<double>(), kLivelyMs) << times.dump();
  // Still hanging: the speak is not answered before its utterance starts.
  EXPECT_EQ(js(main_window(), "return window.__took === undefined;"), true);

  const Json first = js(main_window(), "return await window.__speech.first;");
  EXPECT_EQ(first, kResolvedNull);
  EXPECT_GE(js(main_window(), "return window.__took;").get<double>(), 1900.0);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2), (Calls{kCancel, {"-r", "0", "--", "first"}}));

  // Later speech still works, each behind its own hanging cancel.
  EXPECT_EQ(invoke(main_window(), "tts_speak", {{"text", "second"}}).value, nullptr);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 4),
            (Calls{kCancel, {"-r", "0", "--", "first"}, kCancel, {"-r", "0", "--", "second"}}));
  EXPECT_TRUE(live_children_named("sleep").empty());
  EXPECT_TRUE(spin_until([] { return defunct_children().empty(); }, 10s));
}

TEST_F(SpeechQueueE2e, StopNeverOvertakesAnEarlierSpeakAndQueuedSpeaksAreReplaced) {
  engine_whose_cancel("/bin/sleep 0.5");
  js(main_window(), start_speak("one", {{"text", "one"}}));
  // Its probe has run, so it is under way and can no longer be replaced.
  ASSERT_EQ(wait_for_calls(m_fakes, "which", 1).size(), 1u);
  js(main_window(), start_stop("stop 1") + start_speak("two", {{"text", "two"}}) +
                        start_stop("stop 2") + start_speak("three", {{"text", "three"}}));
  const Json outcomes = js(main_window(), kAllOutcomes);
  for (const char* name : {"one", "stop 1", "two", "stop 2", "three"})
    EXPECT_EQ(outcomes[name], kResolvedNull) << name;
  // "two" would have been cut off by the cancel of "three" at once; without
  // it the two stops are side by side, and one cancel answers both.
  EXPECT_EQ(
      wait_for_calls(m_fakes, "spd-say", 5),
      (Calls{kCancel, {"-r", "0", "--", "one"}, kCancel, kCancel, {"-r", "0", "--", "three"}}));
}

TEST_F(SpeechQueueE2e, ASpeakBehindFiveThousandStopsWaitsForAFewCancelsOnly) {
  // A cancel long enough that the stops, however slowly a loaded machine
  // hands them over, come while one runs.
  engine_whose_cancel("/bin/sleep 0.2");
  const Json result = js(main_window(),
                         "const stops = [];"
                         "for (let i = 0; i < 5000; i++)"
                         "  stops.push(__ORVANE_HOST__.invoke('tts_stop', {}));"
                         "const begun = performance.now();"
                         "await __ORVANE_HOST__.invoke('tts_speak', { text: 'after the stops' });"
                         "const speak = performance.now() - begun;"
                         "const answers = await Promise.all(stops);"
                         "return { speak, nulls: answers.filter(a => a === null).length };");
  // From the last stop sent to the speak's utterance under way.
  RecordProperty("speak_after_5000_stops_ms", result["speak"].dump());
  std::printf("speak after 5000 stops started within %.0f ms\n", result["speak"].get<double>());
  EXPECT_EQ(result["nulls"], 5000) << result.dump();

  const Argv spoken = {"-r", "0", "--", "after the stops"};
  ASSERT_TRUE(spin_until([&] {
    const Calls so_far = m_fakes.calls("spd-say");
    return !so_far.empty() && so_far.back() == spoken;
  }));
  // Stops that came while a cancel ran waited as one: a cancel each for the
  // few that found the queue empty, not one per stop.
  const Calls calls = m_fakes.calls("spd-say");
  RecordProperty("engine_calls", std::to_string(calls.size()));
  EXPECT_LT(calls.size(), 100u);
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i], kCancel) << i;
}

TEST_F(SpeechQueueE2e, ABurstOfAThousandSpeaksHoldsNothingAndLeavesNoDefunctChildren) {
  engine_whose_cancel("/bin/sleep 0.1");
  const Json result = js(main_window(),
                         "const all = [];"
                         "for (let i = 0; i < 1000; i++)"
                         "  all.push(__ORVANE_HOST__.invoke('tts_speak', { text: 'burst ' + i }));"
                         "const begun = performance.now();"
                         "await __ORVANE_HOST__.invoke('app:version');"
                         "const version = performance.now() - begun;"
                         "const answers = await Promise.all(all);"
                         "return { version, nulls: answers.filter(a => a === null).length };");
  RecordProperty("version_after_burst_ms", result["version"].dump());
  // Behind the thousand requests, each of which the UI thread only queues.
  // Generous, for sanitizer builds: were the UI thread to wait for each
  // speak's probe and 0.1 s cancel, it would take over 100 s.
  EXPECT_LT(result["version"].get<double>(), 5000.0 * kSlowBuild) << result.dump();
  EXPECT_EQ(result["nulls"], 1000);

  // The last utterance has started, but may not have written its record yet.
  const Argv last = {"-r", "0", "--", "burst 999"};
  spin_until([&] {
    const Calls so_far = m_fakes.calls("spd-say");
    return !so_far.empty() && so_far.back() == last;
  });
  const Calls calls = m_fakes.calls("spd-say");
  ASSERT_GE(calls.size(), 2u);
  RecordProperty("engine_calls", std::to_string(calls.size()));
  EXPECT_EQ(calls.back(), last);
  // Every utterance right after its own cancel, and only a few of them: the
  // speaks that waited were replaced by the last.
  EXPECT_EQ(calls.size() % 2, 0u);
  for (std::size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i], kCancel) << i;
    ASSERT_EQ(calls[i + 1].size(), 4u) << i;
    EXPECT_EQ(calls[i + 1][3].rfind("burst ", 0), 0u) << i;
  }
  EXPECT_LT(calls.size(), 2u * 100);
  EXPECT_TRUE(spin_until([] { return defunct_children().empty(); }, 10s));
  EXPECT_EQ(defunct_children(), std::vector<int>{});
}

TEST_F(SpeechQueueE2e, UtterancesThatNeverEndDoNotPileUp) {
  // The service took the utterance and never lets it go.
  m_fakes.add("spd-say", "[ \"$1\" = -C ] && exit 0\nexec /bin/sleep 30");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(invoke(main_window(), "tts_speak", {{"text", "hanging " + std::to_string(i)}}).value,
              nullptr);
    ASSERT_EQ(wait_for_calls(m_fakes, "spd-say", 2u * (i + 1)).size(), 2u * (i + 1)) << i;
    // Each one before it was killed once the next cancel had ended.
    EXPECT_TRUE(spin_until([] { return live_children_named("sleep").size() == 1; }, 10s))
        << live_children_named("sleep").size();
  }
  // A stop's cancel ends the last one too.
  EXPECT_EQ(invoke(main_window(), "tts_stop").value, nullptr);
  EXPECT_TRUE(spin_until([] { return live_children_named("sleep").empty(); }, 10s));
  EXPECT_TRUE(spin_until([] { return defunct_children().empty(); }, 10s));
}

TEST_F(SpeechQueueE2e, U0000NeverCutsTheTextAndNoLanguageCarriesIt) {
  m_fakes.add("spd-say");
  const std::string nul(1, '\0');
  EXPECT_EQ(invoke(main_window(), "tts_speak", {{"text", "before" + nul + "after"}}).value,
            nullptr);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2), (Calls{kCancel, {"-r", "0", "--", "beforeafter"}}));

  struct Case {
    std::string lang;
    std::string error;
  } cases[] = {
      {"fa" + nul + "-IR",
       "invalid args `lang` for command `tts_speak`: invalid value: a string with U+0000, "
       "expected a language tag"},
      {"en-" + std::string(33, 'x'),
       "invalid args `lang` for command `tts_speak`: invalid length, expected a language tag of "
       "at most 35 characters"},
  };
  for (const auto& c : cases) {
    m_fakes.clear_logs();
    JsOutcome outcome = invoke(main_window(), "tts_speak", {{"text", "salam"}, {"lang", c.lang}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, c.error);
    EXPECT_TRUE(m_fakes.calls("which").empty());
  }
  // The longest tag taken.
  EXPECT_EQ(
      invoke(main_window(), "tts_speak", {{"text", "salam"}, {"lang", "fa-" + std::string(32, 'x')}})
          .value,
      nullptr);
  EXPECT_EQ(wait_for_calls(m_fakes, "spd-say", 2),
            (Calls{kCancel, {"-r", "0", "-l", "fa", "--", "salam"}}));
}

}  // namespace
}  // namespace orvane::e2e
