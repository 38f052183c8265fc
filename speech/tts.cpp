#include "speech/tts.h"

#include <vector>

#include "speech/language.h"
#include "speech/rate.h"
#include "speech/text.h"

namespace orvane::speech {

namespace {

std::vector<std::string> cancel_arguments(const std::string& program) { return {program, "-C"}; }

std::vector<std::string> utterance_arguments(const std::string& program,
                                             const SpeakRequest& request, std::string text) {
  std::vector<std::string> argv{program, "-r", engine_rate_text(request.rate)};
  if (request.lang) {
    argv.push_back("-l");
    argv.push_back(engine_language(*request.lang));
  }
  // Ends the options, so a text that begins with "-" is said, not parsed.
  argv.push_back("--");
  argv.push_back(std::move(text));
  return argv;
}

}  // namespace

Result<void> tts_speak(SpeechEngine& engine, const SpeakRequest& request) {
  // Probed on every call: the engine may have come or gone since the last.
  const auto program = engine.find_speech_engine();
  if (!program) return fail("no tts backend");

  std::string text = first_code_points(request.text, kMaxSpokenCodePoints);
  // Trimming is only a test here; the blanks around the words are said.
  if (is_only_white_space(text)) return {};

  // Each utterance interrupts the one before.
  engine.run_cancel(cancel_arguments(*program));
  return engine.start_utterance(utterance_arguments(*program, request, std::move(text)));
}

void tts_stop(SpeechEngine& engine) {
  if (const auto program = engine.find_speech_engine()) {
    engine.run_cancel(cancel_arguments(*program));
  }
}

}  // namespace orvane::speech
