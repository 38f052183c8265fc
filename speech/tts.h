#pragma once
// What tts_speak and tts_stop do, apart from decoding page arguments.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/process/process.h"
#include "speech/engine.h"

namespace orvane::speech {

// The engine takes at most this many characters (Unicode code points).
inline constexpr std::size_t kMaxSpokenCodePoints = 400;

// The longest language tag taken. Real tags are far shorter (BCP 47 asks
// implementations to take at least 35 characters), so a longer one is a
// page's mistake and names no language the engine could pick.
inline constexpr std::size_t kMaxLanguageCodePoints = 35;

struct SpeakRequest {
  std::string text;
  std::optional<std::string> lang;  // empty: the engine picks its language
  float rate = 1.0f;                // 1 is normal speed
};

// A speak request checked and cut where it arrives, so that whoever queues
// it knows at once whether it will interrupt what is being said.
struct PreparedSpeech {
  // Without U+0000, which no argument vector can carry and which has no
  // sound, then cut to kMaxSpokenCodePoints.
  std::string text;
  std::optional<std::string> lang;
  float rate = 1.0f;
  // Nothing but white space is left: only the probe runs, nothing is
  // cancelled and nothing is said.
  bool silent = false;
};

// Fails with the command table's invalid-argument wording when `lang` is
// longer than kMaxLanguageCodePoints or holds U+0000: cutting either would
// speak in a language the page never named.
Result<PreparedSpeech> prepare_speech(SpeakRequest request);

// The utterance under way, if any. Once the next cancel request has ended
// it is given kUtteranceGrace to end and then ended if it still runs (as
// one does when the speech service stopped answering), so that utterances
// never pile up.
using Speaking = std::unique_ptr<Utterance>;

// Probes for the engine, and unless `speech` is silent interrupts whatever
// is being said and starts saying it, without waiting for it to be said;
// the new utterance takes the place of `speaking`. Fails with "no tts
// backend" when the engine is not found, or with the operating system's
// error text when it cannot start. Once `stop` has been cancelled no
// utterance is started.
Result<void> say(SpeechEngine& engine, const PreparedSpeech& speech,
                 const platform::WaitCanceller& stop, Speaking& speaking);

// prepare_speech() and then say().
Result<void> tts_speak(SpeechEngine& engine, const SpeakRequest& request,
                       const platform::WaitCanceller& stop, Speaking& speaking);

// Interrupts whatever is being said, when the engine exists; waits for the
// cancel request to finish (at most kHelperLimit) and then lets go of
// `speaking`.
void tts_stop(SpeechEngine& engine, const platform::WaitCanceller& stop, Speaking& speaking);

}  // namespace orvane::speech
