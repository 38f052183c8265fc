#pragma once
// Whether the engine exists, asked once per process and then remembered:
// pages ask often and the answer costs a child process.
#include <atomic>
#include <memory>
#include <optional>

#include "speech/engine.h"

namespace orvane::speech {

class AvailabilityCache {
 public:
  // Probes `engine` until a certain answer has been stored, then answers
  // from the cache for good; a probe that could not tell answers false and
  // stores nothing. Two first calls that overlap may both probe; each stores
  // a whole answer and the later one wins.
  bool available(SpeechEngine& engine, const platform::WaitCanceller& stop);

  // The stored answer, without probing; nothing before the first probe.
  std::optional<bool> known() const;

 private:
  // No lock: m_available is always stored before m_probed is set, so whoever
  // sees m_probed true reads an answer some probe produced.
  std::atomic<bool> m_probed{false};
  std::atomic<bool> m_available{false};
};

// The one cache the running program uses.
std::shared_ptr<AvailabilityCache> process_availability_cache();

}  // namespace orvane::speech
