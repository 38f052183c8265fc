#pragma once
// The speech commands as rows of the command table: tts_available,
// tts_speak and tts_stop.
#include <memory>
#include <vector>

#include "platform/channel/dispatch.h"
#include "speech/availability.h"
#include "speech/engine.h"

namespace orvane::speech {

// The rows over real child processes and the process-wide availability cache.
std::vector<platform::CommandRow> speech_commands();

// The rows over `engine`, answering tts_available from `cache`.
std::vector<platform::CommandRow> speech_commands(std::shared_ptr<SpeechEngine> engine,
                                                  std::shared_ptr<AvailabilityCache> cache);

}  // namespace orvane::speech
