#include "speech/queue.h"

#include <glib.h>

#include <condition_variable>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::speech {

using platform::Json;
using platform::Responder;

struct SpeechQueue::Outcome {
  bool ok = true;
  Json value;  // the result, or the error text
};

struct SpeechQueue::Answers {
  std::unordered_map<std::uint64_t, Responder> waiting;
  std::uint64_t next_id = 1;
};

namespace {

struct MainContextUnref {
  void operator()(GMainContext* context) const {
    if (context) g_main_context_unref(context);
  }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

}  // namespace

struct SpeechQueue::Worker {
  struct Job {
    enum class Kind { Probe, Stop, Speak } kind = Kind::Probe;
    PreparedSpeech speech;              // for a speak
    std::vector<std::uint64_t> answers;  // every request this job answers
  };

  Worker(std::shared_ptr<SpeechEngine> engine_, std::shared_ptr<AvailabilityCache> cache_,
         std::weak_ptr<Answers> answers_)
      : engine(std::move(engine_)),
        cache(std::move(cache_)),
        answers(std::move(answers_)),
        context(g_main_context_ref_thread_default()) {}

  // `replaces`: the job cancels speech before it speaks, so an earlier speak
  // that has not started yet would only be cut off by it.
  void push(Job job, bool replaces) {
    {
      std::lock_guard lock(mutex);
      if (replaces && queued_speak != jobs.end()) {
        std::vector<std::uint64_t>& earlier = queued_speak->answers;
        job.answers.insert(job.answers.begin(), earlier.begin(), earlier.end());
        jobs.erase(queued_speak);
        queued_speak = jobs.end();
      }
      jobs.push_back(std::move(job));
      if (replaces) queued_speak = std::prev(jobs.end());
    }
    wake.notify_one();
  }

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return closing || !jobs.empty(); });
        if (closing) return;
        if (queued_speak == jobs.begin()) queued_speak = jobs.end();
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      Outcome outcome = perform(job);
      deliver(std::move(job.answers), std::move(outcome));
    }
  }

  Outcome perform(const Job& job) {
    switch (job.kind) {
      case Job::Kind::Probe:
        return {true, Json(cache->available(*engine, stop))};
      case Job::Kind::Stop:
        tts_stop(*engine, stop);
        return {true, Json(nullptr)};
      case Job::Kind::Speak:
        if (auto said = say(*engine, job.speech, stop); !said) return {false, Json(said.error())};
        return {true, Json(nullptr)};
    }
    return {false, Json("command failed unexpectedly")};
  }

  // Responders belong to the main thread: the outcome travels there and is
  // answered only if the queue still exists.
  void deliver(std::vector<std::uint64_t> ids, Outcome outcome) {
    struct Delivery {
      std::weak_ptr<Answers> answers;
      std::vector<std::uint64_t> ids;
      Outcome outcome;
    };
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* delivery = static_cast<Delivery*>(data);
          auto answers = delivery->answers.lock();
          if (!answers) return G_SOURCE_REMOVE;
          for (std::uint64_t id : delivery->ids) {
            auto found = answers->waiting.find(id);
            if (found == answers->waiting.end()) continue;
            Responder responder = std::move(found->second);
            answers->waiting.erase(found);
            if (delivery->outcome.ok)
              responder.resolve(delivery->outcome.value);
            else
              responder.reject(delivery->outcome.value.get<std::string>());
          }
          return G_SOURCE_REMOVE;
        },
        new Delivery{answers, std::move(ids), std::move(outcome)},
        [](gpointer data) { delete static_cast<Delivery*>(data); });
    g_source_attach(source, context.get());
    g_source_unref(source);
  }

  const std::shared_ptr<SpeechEngine> engine;
  const std::shared_ptr<AvailabilityCache> cache;
  const std::weak_ptr<Answers> answers;
  const MainContextPtr context;
  platform::WaitCanceller stop;

  std::mutex mutex;
  std::condition_variable wake;
  std::list<Job> jobs;
  // The one queued speak that says something, if any: a newer one replaces it.
  std::list<Job>::iterator queued_speak = jobs.end();
  bool closing = false;
  std::thread thread;
};

SpeechQueue::SpeechQueue(std::shared_ptr<SpeechEngine> engine,
                         std::shared_ptr<AvailabilityCache> cache)
    : m_cache(cache),
      m_answers(std::make_shared<Answers>()),
      m_worker(std::make_shared<Worker>(std::move(engine), std::move(cache), m_answers)) {
  m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

SpeechQueue::~SpeechQueue() {
  {
    std::lock_guard lock(m_worker->mutex);
    m_worker->closing = true;
  }
  m_worker->stop.cancel();
  m_worker->wake.notify_all();
  if (m_worker->thread.joinable()) m_worker->thread.join();
}

std::uint64_t SpeechQueue::hold(Responder responder) {
  const std::uint64_t id = m_answers->next_id++;
  m_answers->waiting.emplace(id, std::move(responder));
  return id;
}

void SpeechQueue::available(Responder responder) {
  if (auto known = m_cache->known()) {
    responder.resolve(Json(*known));
    return;
  }
  m_worker->push({Worker::Job::Kind::Probe, {}, {hold(std::move(responder))}}, false);
}

void SpeechQueue::speak(PreparedSpeech speech, Responder responder) {
  const bool replaces = !speech.silent;
  m_worker->push({Worker::Job::Kind::Speak, std::move(speech), {hold(std::move(responder))}},
                 replaces);
}

void SpeechQueue::stop(Responder responder) {
  m_worker->push({Worker::Job::Kind::Stop, {}, {hold(std::move(responder))}}, false);
}

}  // namespace orvane::speech
