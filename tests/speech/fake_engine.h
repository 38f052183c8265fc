#pragma once
// A speech engine that runs nothing and keeps, in order, what was asked of
// it. The queue calls it from its own thread, so everything is behind a lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine.h"

namespace orvane::speech::testing {

struct EngineCall {
  enum class Kind { Probe, Cancel, Utterance };
  Kind kind;
  std::vector<std::string> argv;  // empty for a probe

  bool operator==(const EngineCall&) const = default;
};

inline EngineCall probe_call() { return {EngineCall::Kind::Probe, {}}; }
inline EngineCall cancel_call() { return {EngineCall::Kind::Cancel, {"spd-say", "-C"}}; }
inline EngineCall utterance_call(std::vector<std::string> argv) {
  return {EngineCall::Kind::Utterance, std::move(argv)};
}

class FakeSpeechEngine final : public SpeechEngine {
 public:
  std::atomic<bool> installed{true};

  // When set, utterances fail to start with this text.
  void fail_starts_with(std::string text) {
    std::lock_guard lock(m_mutex);
    m_start_failure = std::move(text);
  }

  // While held, a cancel request does not end until release() or until its
  // wait is cancelled, as a speech service that stopped answering would.
  void hold_cancels() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
  }
  void release_cancels() {
    {
      std::lock_guard lock(m_mutex);
      m_holding = false;
    }
    m_changed.notify_all();
  }

  std::vector<EngineCall> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
  }
  // True once `count` calls were made within `timeout`.
  bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
  }

  // While set, a probe is cut short, as one killed at the limit would be.
  std::atomic<bool> probes_cut_short{false};

  // Utterances let go of while still running, with how many calls had been
  // made by then, oldest first.
  struct LetGo {
    std::string text;
    std::size_t calls_before = 0;
    bool operator==(const LetGo&) const = default;
  };
  std::vector<LetGo> let_go() const {
    std::lock_guard lock(m_mutex);
    return m_let_go;
  }
  // Ends every utterance started so far, as if each had finished speaking.
  void finish_utterances() {
    std::lock_guard lock(m_mutex);
    m_finished_before = m_started;
  }

  EngineSearch find_speech_engine(const platform::WaitCanceller&) override {
    record(probe_call());
    if (probes_cut_short) return {std::nullopt, false};
    if (!installed) return {std::nullopt, true};
    return {std::string(kEngineProgram), true};
  }
  void run_cancel(const std::vector<std::string>& argv,
                  const platform::WaitCanceller& stop) override {
    record({EngineCall::Kind::Cancel, argv});
    std::unique_lock lock(m_mutex);
    // The canceller has no way to wake this wait, so it is looked at often.
    while (m_holding && !stop.cancelled()) m_changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  Result<std::unique_ptr<Utterance>> start_utterance(
      const std::vector<std::string>& argv) override {
    record(utterance_call(argv));
    std::lock_guard lock(m_mutex);
    if (m_start_failure) return fail(*m_start_failure);
    return std::unique_ptr<Utterance>(
        std::make_unique<FakeUtterance>(*this, argv.back(), m_started++));
  }

 private:
  // Runs until finish_utterances(); the engine must outlive it.
  class FakeUtterance final : public Utterance {
   public:
    FakeUtterance(FakeSpeechEngine& engine, std::string text, std::size_t number)
        : m_engine(engine), m_text(std::move(text)), m_number(number) {}
    ~FakeUtterance() override { end_within({}, m_never); }
    // Ends at once, as the grace would pass without it ending.
    void end_within(std::chrono::milliseconds, const platform::WaitCanceller&) override {
      std::lock_guard lock(m_engine.m_mutex);
      if (m_number >= m_engine.m_finished_before && !m_ended) {
        m_engine.m_let_go.push_back({m_text, m_engine.m_calls.size()});
        m_ended = true;
      }
    }
    bool ended() override {
      std::lock_guard lock(m_engine.m_mutex);
      return m_number < m_engine.m_finished_before;
    }
    int ended_fd() const override { return -1; }

   private:
    FakeSpeechEngine& m_engine;
    std::string m_text;
    std::size_t m_number;
    bool m_ended = false;
    platform::WaitCanceller m_never;
  };

  void record(EngineCall call) {
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back(std::move(call));
    }
    m_changed.notify_all();
  }

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<EngineCall> m_calls;
  std::optional<std::string> m_start_failure;
  bool m_holding = false;
  std::vector<LetGo> m_let_go;
  std::size_t m_started = 0;
  std::size_t m_finished_before = 0;  // utterances numbered below this have ended
};

}  // namespace orvane::speech::testing
