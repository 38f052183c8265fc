#include "speech/availability.h"

namespace orvane::speech {

bool AvailabilityCache::available(SpeechEngine& engine, const platform::WaitCanceller& stop) {
  if (!m_probed.load()) {
    const EngineSearch found = engine.find_speech_engine(stop);
    // A probe cut short says nothing for good: the next one asks again.
    if (!found.certain) return false;
    m_available.store(found.program.has_value());
    m_probed.store(true);
  }
  return m_available.load();
}

std::optional<bool> AvailabilityCache::known() const {
  if (!m_probed.load()) return std::nullopt;
  return m_available.load();
}

std::shared_ptr<AvailabilityCache> process_availability_cache() {
  static const auto cache = std::make_shared<AvailabilityCache>();
  return cache;
}

}  // namespace orvane::speech
