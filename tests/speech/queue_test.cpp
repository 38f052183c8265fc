// The speech queue over a fake engine: what runs on its thread, in which
// order, what is skipped, and how and where the pages are answered.
#include "speech/queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.h"

namespace orvane::speech {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::cancel_call;
using testing::EngineCall;
using testing::FakeSpeechEngine;
using testing::probe_call;
using testing::utterance_call;

// One page answer, as the page would see it.
struct Reply {
  std::string request;
  bool ok = false;
  Json value;
  std::thread::id thread;

  bool operator==(const Reply& other) const {
    return request == other.request && ok == other.ok && value == other.value;
  }
};

std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << reply.request << (reply.ok ? " -> " : " !> ") << reply.value.dump();
}

Reply resolved(std::string request) { return {std::move(request), true, Json(nullptr), {}}; }
Reply rejected(std::string request, std::string error) {
  return {std::move(request), false, Json(std::move(error)), {}};
}

EngineCall says(const std::string& text) {
  return utterance_call({"spd-say", "-r", "0", "--", text});
}

PreparedSpeech speech(const std::string& text) {
  auto prepared = prepare_speech({text, std::nullopt, 1.0f});
  EXPECT_TRUE(prepared.ok());
  return std::move(prepared).value();
}

bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Queue : public ::testing::Test {
 protected:
  platform::Responder answer_as(std::string request) {
    return platform::Responder([this, request](bool ok, const Json& value) {
      m_replies.push_back({request, ok, value, std::this_thread::get_id()});
    });
  }

  // Starts `text` and waits until its cancel request is running, so that it
  // can no longer be skipped and holds the queue while cancels are held.
  void speak_and_hold(const std::string& text) {
    m_engine->hold_cancels();
    const std::size_t before = m_engine->calls().size();
    m_queue->speak(speech(text), answer_as(text));
    ASSERT_TRUE(m_engine->wait_for_calls(before + 2, 10s));
    ASSERT_EQ(m_engine->calls().back(), cancel_call());
  }

  bool replies_reach(std::size_t count) {
    return iterate_until([&] { return m_replies.size() >= count; });
  }

  std::shared_ptr<FakeSpeechEngine> m_engine = std::make_shared<FakeSpeechEngine>();
  std::shared_ptr<AvailabilityCache> m_cache = std::make_shared<AvailabilityCache>();
  std::vector<Reply> m_replies;
  platform::WaitCanceller m_never;
  std::unique_ptr<SpeechQueue> m_queue = std::make_unique<SpeechQueue>(m_engine, m_cache);
};

TEST_F(Queue, RunsEverythingInTheOrderAskedAndAnswersOnTheMainThread) {
  speak_and_hold("one");
  m_queue->stop(answer_as("stop 1"));
  m_queue->speak(speech("two"), answer_as("two"));
  m_queue->stop(answer_as("stop 2"));
  // Nothing answers while the first cancel holds the queue: the callers did
  // not wait for it.
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(m_replies.empty());

  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(4));
  EXPECT_EQ(m_replies, (std::vector<Reply>{resolved("one"), resolved("stop 1"), resolved("two"),
                                           resolved("stop 2")}));
  for (const Reply& reply : m_replies) EXPECT_EQ(reply.thread, std::this_thread::get_id());
  EXPECT_EQ(m_engine->calls(),
            (std::vector<EngineCall>{probe_call(), cancel_call(), says("one"),  // one
                                     probe_call(), cancel_call(),               // stop 1
                                     probe_call(), cancel_call(), says("two"),  // two
                                     probe_call(), cancel_call()}));            // stop 2
}

TEST_F(Queue, SkipsQueuedSpeaksThatANewerSpeakWouldCutOff) {
  speak_and_hold("one");
  m_queue->speak(speech("two"), answer_as("two"));
  m_queue->stop(answer_as("stop"));
  m_queue->speak(speech("three"), answer_as("three"));
  // Silent: it cancels nothing, so it replaces nothing either.
  m_queue->speak(speech("  "), answer_as("blank"));
  m_queue->speak(speech("four"), answer_as("four"));

  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(6));
  // A skipped speak answers with the outcome of the one that replaced it,
  // at the same moment.
  EXPECT_EQ(m_replies, (std::vector<Reply>{resolved("one"), resolved("stop"), resolved("blank"),
                                           resolved("two"), resolved("three"), resolved("four")}));
  EXPECT_EQ(m_engine->calls(),
            (std::vector<EngineCall>{probe_call(), cancel_call(), says("one"),  // one
                                     probe_call(), cancel_call(),               // stop
                                     probe_call(),                              // blank
                                     probe_call(), cancel_call(), says("four")}));
}

TEST_F(Queue, SkippedSpeaksShareTheFailureOfTheSpeakThatReplacedThem) {
  const struct {
    const char* name;
    std::function<void(FakeSpeechEngine&)> break_engine;
    std::string error;
  } cases[] = {
      {"engine gone", [](FakeSpeechEngine& e) { e.installed = false; }, "no tts backend"},
      {"engine cannot start",
       [](FakeSpeechEngine& e) { e.fail_starts_with("Permission denied (os error 13)"); },
       "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_engine = std::make_shared<FakeSpeechEngine>();
    m_queue = std::make_unique<SpeechQueue>(m_engine, m_cache);
    m_replies.clear();
    speak_and_hold("one");
    m_queue->speak(speech("two"), answer_as("two"));
    m_queue->speak(speech("three"), answer_as("three"));
    c.break_engine(*m_engine);
    m_engine->release_cancels();
    ASSERT_TRUE(replies_reach(3));
    EXPECT_EQ(m_replies, (std::vector<Reply>{m_replies[0], rejected("two", c.error),
                                             rejected("three", c.error)}));
  }
}

TEST_F(Queue, AvailabilityIsProbedOnTheQueueOnceThenAnsweredAtOnce) {
  speak_and_hold("one");
  m_queue->available(answer_as("available 1"));
  EXPECT_FALSE(m_cache->known().has_value());
  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(2));
  EXPECT_EQ(m_replies[1], (Reply{"available 1", true, Json(true), {}}));

  // From the cache, without waiting for the queue or the main loop.
  m_engine->hold_cancels();
  m_queue->stop(answer_as("stop"));
  m_queue->available(answer_as("available 2"));
  ASSERT_EQ(m_replies.size(), 3u);
  EXPECT_EQ(m_replies[2], (Reply{"available 2", true, Json(true), {}}));
  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(4));
  EXPECT_EQ(m_replies[3], resolved("stop"));
}

TEST_F(Queue, GoingAwayEndsAHangingCancelAndAnswersWhatIsLeft) {
  speak_and_hold("one");
  m_queue->speak(speech("two"), answer_as("two"));
  m_queue->stop(answer_as("stop"));
  // A finished outcome still on its way to the main context when the queue
  // goes must not reach it.
  const auto begun = std::chrono::steady_clock::now();
  m_queue.reset();
  // Bounded by the cancelled wait, far below the engine's own limit.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, kHelperLimit);
  const Reply unanswered{"", false, Json("command produced no response"), {}};
  ASSERT_EQ(m_replies.size(), 3u);
  for (const Reply& reply : m_replies) {
    EXPECT_FALSE(reply.ok) << reply;
    EXPECT_EQ(reply.value, unanswered.value) << reply;
  }
  // The first speak's cancel was cut short and its outcome posted; it starts
  // nothing and reaches no one.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(m_replies.size(), 3u);
  EXPECT_EQ(m_engine->calls(), (std::vector<EngineCall>{probe_call(), cancel_call()}));
}

TEST_F(Queue, EndsTheUtteranceUnderWayOnceTheNextCancelHasEndedAndWhenItGoes) {
  using LetGo = FakeSpeechEngine::LetGo;
  m_queue->speak(speech("one"), answer_as("one"));
  ASSERT_TRUE(replies_reach(1));

  // While the next cancel hangs, "one" is left alone: the cancel may yet
  // end it the ordinary way.
  speak_and_hold("two");
  EXPECT_TRUE(m_engine->let_go().empty());
  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(2));
  // Right after the cancel (call 5), before "two" starts.
  EXPECT_EQ(m_engine->let_go(), (std::vector<LetGo>{{"one", 5}}));

  m_queue->stop(answer_as("stop"));
  ASSERT_TRUE(replies_reach(3));
  EXPECT_EQ(m_engine->let_go(), (std::vector<LetGo>{{"one", 5}, {"two", 8}}));

  // One that has ended by itself is collected, not ended again.
  m_queue->speak(speech("three"), answer_as("three"));
  ASSERT_TRUE(replies_reach(4));
  m_engine->finish_utterances();
  m_queue->speak(speech("four"), answer_as("four"));
  ASSERT_TRUE(replies_reach(5));
  EXPECT_EQ(m_engine->let_go().size(), 2u);

  m_queue.reset();
  EXPECT_EQ(m_engine->let_go(), (std::vector<LetGo>{{"one", 5}, {"two", 8}, {"four", 14}}));
  EXPECT_EQ(m_replies, (std::vector<Reply>{resolved("one"), resolved("two"), resolved("stop"),
                                           resolved("three"), resolved("four")}));
}

TEST_F(Queue, AProbeThatCouldNotTellIsAskedAgain) {
  m_engine->probes_cut_short = true;
  m_queue->available(answer_as("cut short"));
  ASSERT_TRUE(replies_reach(1));
  EXPECT_EQ(m_replies[0], (Reply{"cut short", true, Json(false), {}}));
  EXPECT_FALSE(m_cache->known().has_value());

  m_engine->probes_cut_short = false;
  m_queue->available(answer_as("answered"));
  ASSERT_TRUE(replies_reach(2));
  EXPECT_EQ(m_replies[1], (Reply{"answered", true, Json(true), {}}));
  EXPECT_EQ(m_cache->known(), std::optional<bool>(true));

  // A certain "not found" is kept as well.
  auto cache = std::make_shared<AvailabilityCache>();
  m_engine->installed = false;
  EXPECT_FALSE(cache->available(*m_engine, m_never));
  EXPECT_EQ(cache->known(), std::optional<bool>(false));
  m_engine->installed = true;
  EXPECT_FALSE(cache->available(*m_engine, m_never));
}

TEST_F(Queue, StopsAndProbesInARowShareOneJob) {
  speak_and_hold("one");
  m_queue->stop(answer_as("a"));
  m_queue->stop(answer_as("b"));
  m_queue->available(answer_as("p1"));
  m_queue->available(answer_as("p2"));
  m_queue->stop(answer_as("c"));
  m_queue->speak(speech("two"), answer_as("two"));
  m_queue->stop(answer_as("d"));
  // Skipping "two" leaves "c" and "d" side by side: they become one.
  m_queue->speak(speech("three"), answer_as("three"));
  m_queue->stop(answer_as("e"));

  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(10));
  EXPECT_EQ(m_replies, (std::vector<Reply>{resolved("one"),
                                           resolved("a"),
                                           resolved("b"),
                                           {"p1", true, Json(true), {}},
                                           {"p2", true, Json(true), {}},
                                           resolved("c"),
                                           resolved("d"),
                                           resolved("two"),
                                           resolved("three"),
                                           resolved("e")}));
  EXPECT_EQ(m_engine->calls(),
            (std::vector<EngineCall>{probe_call(), cancel_call(), says("one"),    // one
                                     probe_call(), cancel_call(),                 // a, b
                                     probe_call(),                                // p1, p2
                                     probe_call(), cancel_call(),                 // c, d
                                     probe_call(), cancel_call(), says("three"),  // two, three
                                     probe_call(), cancel_call()}));              // e
}

TEST_F(Queue, ASpeakBehindThousandsOfStopsWaitsForOneCancel) {
  speak_and_hold("one");
  for (int i = 0; i < 5000; ++i) m_queue->stop(answer_as("stop"));
  m_queue->speak(speech("two"), answer_as("two"));
  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(5002));
  for (const Reply& reply : m_replies) EXPECT_TRUE(reply.ok) << reply;
  EXPECT_EQ(m_replies.back(), resolved("two"));
  EXPECT_EQ(m_engine->calls(),
            (std::vector<EngineCall>{probe_call(), cancel_call(), says("one"), probe_call(),
                                     cancel_call(), probe_call(), cancel_call(), says("two")}));
}

TEST_F(Queue, WhatComesBeyondItsBoundsIsRefusedAtOnce) {
  speak_and_hold("one");
  // Stops and probes in turn join nothing: one job each.
  for (std::size_t i = 0; i < kMaxWaitingJobs; ++i) {
    if (i % 2 == 0)
      m_queue->available(answer_as("probe"));
    else
      m_queue->stop(answer_as("stop"));
  }
  // Answered before the queue or the main loop runs again.
  m_queue->available(answer_as("probe beyond"));
  m_queue->speak(speech("two"), answer_as("two beyond"));
  const std::string full(kQueueFull);
  ASSERT_EQ(m_replies.size(), 2u);
  EXPECT_EQ(m_replies,
            (std::vector<Reply>{rejected("probe beyond", full), rejected("two beyond", full)}));
  // Joining the last job, or taking a queued speak's place, adds no job.
  m_queue->stop(answer_as("joins"));
  m_queue->stop(answer_as("joins"));
  EXPECT_EQ(m_replies.size(), 2u);

  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(2 + 1 + kMaxWaitingJobs + 2));
  for (std::size_t i = 2; i < m_replies.size(); ++i) EXPECT_TRUE(m_replies[i].ok) << m_replies[i];

  // Requests joined into jobs are held one by one, and have a bound too.
  m_replies.clear();
  speak_and_hold("three");
  m_queue->speak(speech("four"), answer_as("four"));
  for (std::size_t i = 0; i + 2 < kMaxWaitingRequests; ++i) m_queue->stop(answer_as("stop"));
  EXPECT_TRUE(m_replies.empty());
  m_queue->stop(answer_as("stop beyond"));
  m_queue->speak(speech("five"), answer_as("five beyond"));
  EXPECT_EQ(m_replies,
            (std::vector<Reply>{rejected("stop beyond", full), rejected("five beyond", full)}));
  m_engine->release_cancels();
  ASSERT_TRUE(replies_reach(2 + kMaxWaitingRequests));
  EXPECT_EQ(m_engine->calls().back(), cancel_call());
}

}  // namespace
}  // namespace orvane::speech
