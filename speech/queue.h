#pragma once
// Speech work runs on a thread of its own, so that no window ever waits for
// the speech service: probing for the engine, cancel requests and starting
// utterances all happen there, one at a time and in the order asked, and
// each outcome goes back to the page from the main context.
//
// A speak still queued when a newer one arrives would be cut off by that
// one's cancel the moment it started, so it is never started: it answers
// with the newer speak's outcome (null once that one has started, or its
// error). A silent speak (nothing but white space) cancels nothing and so
// replaces nothing. Stops are never skipped, and nothing overtakes what was
// asked before it.
//
// A page can ask far faster than the engine answers, so what waits is
// bounded: a stop asked right behind a queued stop joins it (one cancel
// request answers both), and a probe behind a queued probe likewise; at
// most kMaxWaitingJobs jobs and kMaxWaitingRequests requests wait, and
// whatever comes beyond them is refused at once with kQueueFull.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/channel/command.h"
#include "speech/availability.h"
#include "speech/engine.h"
#include "speech/tts.h"

typedef struct _GSource GSource;

namespace orvane::speech {

inline constexpr std::size_t kMaxWaitingJobs = 64;
// Requests merged into waiting jobs count here one by one: each holds its
// page's responder until its job has run.
inline constexpr std::size_t kMaxWaitingRequests = 16384;
inline constexpr std::string_view kQueueFull = "too many speech requests";

class SpeechQueue {
 public:
  // Outcomes are answered from the main context of the thread that creates
  // the queue (its thread-default context), which must be iterated; all
  // other calls come from that thread too.
  SpeechQueue(std::shared_ptr<SpeechEngine> engine, std::shared_ptr<AvailabilityCache> cache);
  // Ends any wait in progress at once (a cancel request still running is
  // killed), joins the thread and kills the utterance under way, if it
  // still runs. Requests not yet answered are dropped with
  // their responders, which answer as unanswered ones do, and nothing of the
  // queue runs afterwards.
  ~SpeechQueue();
  SpeechQueue(const SpeechQueue&) = delete;
  SpeechQueue& operator=(const SpeechQueue&) = delete;

  // tts_available: answered at once once the cache holds an answer.
  void available(platform::Responder responder);
  // tts_speak: answered once the utterance has started or failed.
  void speak(PreparedSpeech speech, platform::Responder responder);
  // tts_stop: answered null once the cancel request has ended.
  void stop(platform::Responder responder);

  struct Outcome;
  struct Mailbox;
  struct Worker;

 private:
  struct SourceDestroy {
    void operator()(GSource* source) const;
  };

  enum class JobKind { Probe, Stop, Speak };
  // Holds the responder and hands the request to the speech thread, or
  // answers it at once with kQueueFull.
  void enqueue(JobKind kind, PreparedSpeech speech, platform::Responder responder);
  // On the main context: answers what the speech thread has finished.
  void deliver();

  std::shared_ptr<AvailabilityCache> m_cache;
  // Main thread only.
  std::unordered_map<std::uint64_t, platform::Responder> m_waiting;
  std::uint64_t m_next_id = 1;
  std::unique_ptr<Mailbox> m_mailbox;
  std::unique_ptr<GSource, SourceDestroy> m_delivery;
  std::unique_ptr<Worker> m_worker;
};

}  // namespace orvane::speech
