#include "speech/availability.h"

namespace orvane::speech {

bool AvailabilityCache::available(SpeechEngine& engine, const platform::WaitCanceller& stop) {
  if (!m_probed.load()) {
    m_available.store(engine.find_speech_engine(stop).has_value());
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
