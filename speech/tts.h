#pragma once
// What tts_speak and tts_stop do, apart from decoding page arguments.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/result.h"
#include "speech/engine.h"

namespace orvane::speech {

// The engine takes at most this many characters (Unicode code points).
inline constexpr std::size_t kMaxSpokenCodePoints = 400;

struct SpeakRequest {
  std::string text;
  std::optional<std::string> lang;  // empty: the engine picks its language
  float rate = 1.0f;                // 1 is normal speed
};

// Interrupts whatever is being said and starts saying `request.text` (cut
// to kMaxSpokenCodePoints), without waiting for it to be said. A text with
// nothing but white space in that cut says nothing and starts no process
// beyond the probe. Fails with "no tts backend" when the engine is not
// found, or with the operating system's error text when it cannot start.
Result<void> tts_speak(SpeechEngine& engine, const SpeakRequest& request);

// Interrupts whatever is being said, when the engine exists; waits for the
// cancel request to finish.
void tts_stop(SpeechEngine& engine);

}  // namespace orvane::speech
