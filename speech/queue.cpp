#include "speech/queue.h"

#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "platform/fatal.h"

namespace orvane::speech {

using platform::Json;
using platform::Responder;

struct SpeechQueue::Outcome {
  bool ok = true;
  Json value;  // the result, or the error text
};

// Finished work on its way from the speech thread to the main context. The
// speech thread touches nothing of GLib (it starts, collects and kills its
// utterances itself): it writes to its own descriptor, which a source
// attached on the main thread watches.
struct SpeechQueue::Mailbox {
  struct Letter {
    std::vector<std::uint64_t> ids;
    Outcome outcome;
  };

  Mailbox() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd.valid()) platform::fatal("speech", "cannot make the speech queue's wake-up descriptor");
  }
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  void post(Letter letter) {
    {
      std::lock_guard lock(mutex);
      letters.push_back(std::move(letter));
    }
    const std::uint64_t one = 1;
    (void)!write(fd.get(), &one, sizeof one);
  }

  std::vector<Letter> take() {
    std::uint64_t count = 0;
    (void)!read(fd.get(), &count, sizeof count);
    std::lock_guard lock(mutex);
    return std::exchange(letters, {});
  }

  const UniqueFd fd;
  std::mutex mutex;
  std::vector<Letter> letters;
};

struct SpeechQueue::Worker {
  struct Job {
    using Kind = JobKind;
    Kind kind = Kind::Probe;
    PreparedSpeech speech;               // for a speak
    std::vector<std::uint64_t> answers;  // every request this job answers
  };

  Worker(std::shared_ptr<SpeechEngine> engine_, std::shared_ptr<AvailabilityCache> cache_,
         Mailbox& mailbox_)
      : engine(std::move(engine_)),
        cache(std::move(cache_)),
        mailbox(mailbox_),
        wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_fd.valid())
      platform::fatal("speech", "cannot make the speech thread's wake-up descriptor");
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // `replaces`: the job cancels speech before it speaks, so an earlier speak
  // that has not started yet would only be cut off by it. False, with
  // nothing queued, when kMaxWaitingJobs wait and the job joins none.
  bool push(Job job, bool replaces) {
    {
      std::lock_guard lock(mutex);
      if (replaces && queued_speak != jobs.end()) {
        std::vector<std::uint64_t>& earlier = queued_speak->answers;
        job.answers.insert(job.answers.begin(), earlier.begin(), earlier.end());
        join_neighbours(jobs.erase(queued_speak));
        queued_speak = jobs.end();
      }
      if (joins(job.kind) && !jobs.empty() && jobs.back().kind == job.kind) {
        append(jobs.back(), job);
      } else {
        if (jobs.size() >= kMaxWaitingJobs) return false;
        jobs.push_back(std::move(job));
        if (replaces) queued_speak = std::prev(jobs.end());
      }
    }
    notify();
    return true;
  }

  // Two stops in a row do what one does, and so do two probes: the later
  // is answered with the earlier's outcome, which it would have had anyway.
  static bool joins(Job::Kind kind) { return kind == Job::Kind::Stop || kind == Job::Kind::Probe; }

  static void append(Job& into, const Job& later) {
    into.answers.insert(into.answers.end(), later.answers.begin(), later.answers.end());
  }

  // A skipped speak may leave two stops (or probes) side by side.
  void join_neighbours(std::list<Job>::iterator after) {
    if (after == jobs.begin() || after == jobs.end()) return;
    auto before = std::prev(after);
    if (!joins(after->kind) || before->kind != after->kind) return;
    append(*before, *after);
    jobs.erase(after);
  }

  void notify() {
    const std::uint64_t one = 1;
    (void)!write(wake_fd.get(), &one, sizeof one);
  }

  void run() {
    for (;;) {
      Job job;
      if (!next(job)) break;
      Outcome outcome = perform(job);
      mailbox.post({std::move(job.answers), std::move(outcome)});
    }
    // Going away: an utterance still running goes with the queue.
    speaking.reset();
  }

  // Waits for the next job, collecting the utterance under way once it
  // ends meanwhile; false once the queue is closing.
  bool next(Job& job) {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (closing) return false;
        if (!jobs.empty()) {
          if (queued_speak == jobs.begin()) queued_speak = jobs.end();
          job = std::move(jobs.front());
          jobs.pop_front();
          return true;
        }
      }
      if (speaking && speaking->ended()) speaking.reset();
      pollfd watched[2] = {{wake_fd.get(), POLLIN, 0}, {-1, POLLIN, 0}};
      nfds_t count = 1;
      if (speaking && speaking->ended_fd() >= 0) watched[count++].fd = speaking->ended_fd();
      // Without a descriptor to watch, a running utterance is looked at now
      // and then, so that it is not left unreaped for long.
      const int timeout = speaking && count == 1 ? 100 : -1;
      if (poll(watched, count, timeout) > 0 && (watched[0].revents & POLLIN)) {
        std::uint64_t drained = 0;
        (void)!read(wake_fd.get(), &drained, sizeof drained);
      }
    }
  }

  Outcome perform(const Job& job) {
    switch (job.kind) {
      case Job::Kind::Probe:
        return {true, Json(cache->available(*engine, stop))};
      case Job::Kind::Stop:
        tts_stop(*engine, stop, speaking);
        return {true, Json(nullptr)};
      case Job::Kind::Speak:
        if (auto said = say(*engine, job.speech, stop, speaking); !said)
          return {false, Json(said.error())};
        return {true, Json(nullptr)};
    }
    return {false, Json("command failed unexpectedly")};
  }

  const std::shared_ptr<SpeechEngine> engine;
  const std::shared_ptr<AvailabilityCache> cache;
  Mailbox& mailbox;
  platform::WaitCanceller stop;
  // Speech thread only: the utterance last started, until the next cancel
  // has ended or it has ended by itself.
  Speaking speaking;

  // Written whenever a job arrives or the queue closes.
  const UniqueFd wake_fd;
  std::mutex mutex;
  std::list<Job> jobs;
  // The one queued speak that says something, if any: a newer one replaces it.
  std::list<Job>::iterator queued_speak = jobs.end();
  bool closing = false;
  std::thread thread;
};

void SpeechQueue::SourceDestroy::operator()(GSource* source) const {
  g_source_destroy(source);
  g_source_unref(source);
}

SpeechQueue::SpeechQueue(std::shared_ptr<SpeechEngine> engine,
                         std::shared_ptr<AvailabilityCache> cache)
    : m_cache(cache), m_mailbox(std::make_unique<Mailbox>()) {
  // Destroyed with the queue, so its callback never sees a queue that is gone.
  m_delivery.reset(g_unix_fd_source_new(m_mailbox->fd.get(), G_IO_IN));
  GUnixFDSourceFunc on_ready = [](gint, GIOCondition, gpointer queue) -> gboolean {
    static_cast<SpeechQueue*>(queue)->deliver();
    return G_SOURCE_CONTINUE;
  };
  g_source_set_callback(m_delivery.get(), G_SOURCE_FUNC(on_ready), this, nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(m_delivery.get(), context);
  g_main_context_unref(context);

  m_worker = std::make_unique<Worker>(std::move(engine), std::move(cache), *m_mailbox);
  m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

SpeechQueue::~SpeechQueue() {
  {
    std::lock_guard lock(m_worker->mutex);
    m_worker->closing = true;
  }
  m_worker->stop.cancel();
  m_worker->notify();
  if (m_worker->thread.joinable()) m_worker->thread.join();
  // Outcomes still in the mailbox are dropped: their responders go with
  // m_waiting.
  m_delivery.reset();
}

void SpeechQueue::deliver() {
  for (Mailbox::Letter& letter : m_mailbox->take()) {
    for (std::uint64_t id : letter.ids) {
      auto found = m_waiting.find(id);
      if (found == m_waiting.end()) continue;
      Responder responder = std::move(found->second);
      m_waiting.erase(found);
      if (letter.outcome.ok)
        responder.resolve(letter.outcome.value);
      else
        responder.reject(letter.outcome.value.get<std::string>());
    }
  }
}

void SpeechQueue::enqueue(JobKind kind, PreparedSpeech speech, Responder responder) {
  if (m_waiting.size() >= kMaxWaitingRequests) {
    responder.reject(std::string(kQueueFull));
    return;
  }
  const std::uint64_t id = m_next_id++;
  const bool replaces = kind == JobKind::Speak && !speech.silent;
  if (!m_worker->push({kind, std::move(speech), {id}}, replaces)) {
    responder.reject(std::string(kQueueFull));
    return;
  }
  m_waiting.emplace(id, std::move(responder));
}

void SpeechQueue::available(Responder responder) {
  if (auto known = m_cache->known()) {
    responder.resolve(Json(*known));
    return;
  }
  enqueue(JobKind::Probe, {}, std::move(responder));
}

void SpeechQueue::speak(PreparedSpeech speech, Responder responder) {
  enqueue(JobKind::Speak, std::move(speech), std::move(responder));
}

void SpeechQueue::stop(Responder responder) { enqueue(JobKind::Stop, {}, std::move(responder)); }

}  // namespace orvane::speech
