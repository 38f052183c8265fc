#include "speech/tts.h"

#include <string_view>
#include <vector>

#include "speech/language.h"
#include "speech/rate.h"
#include "speech/text.h"

namespace orvane::speech {

namespace {

std::vector<std::string> cancel_arguments(const std::string& program) { return {program, "-C"}; }

std::vector<std::string> utterance_arguments(const std::string& program,
                                             const PreparedSpeech& speech) {
  std::vector<std::string> argv{program, "-r", engine_rate_text(speech.rate)};
  if (speech.lang) {
    argv.push_back("-l");
    argv.push_back(engine_language(*speech.lang));
  }
  // Ends the options, so a text that begins with "-" is said, not parsed.
  argv.push_back("--");
  argv.push_back(speech.text);
  return argv;
}

// After a cancel request: what it did not end is ended now.
void end(Speaking& speaking, const platform::WaitCanceller& stop) {
  if (!speaking) return;
  speaking->end_within(kUtteranceGrace, stop);
  speaking.reset();
}

std::string invalid_lang(const std::string& reason) {
  return "invalid args `lang` for command `tts_speak`: " + reason;
}

}  // namespace

Result<PreparedSpeech> prepare_speech(SpeakRequest request) {
  if (request.lang) {
    const std::string_view lang = *request.lang;
    const std::size_t length = code_point_count(lang, kMaxLanguageCodePoints + 1);
    if (length > kMaxLanguageCodePoints) {
      return fail(invalid_lang("invalid length, expected a language tag of at most " +
                               std::to_string(kMaxLanguageCodePoints) + " characters"));
    }
    if (lang.find('\0') != std::string_view::npos) {
      return fail(invalid_lang("invalid value: a string with U+0000, expected a language tag"));
    }
  }
  PreparedSpeech speech;
  speech.text = first_code_points_without_nul(request.text, kMaxSpokenCodePoints);
  // Trimming is only a test here; the blanks around the words are said.
  speech.silent = is_only_white_space(speech.text);
  speech.lang = std::move(request.lang);
  speech.rate = request.rate;
  return speech;
}

Result<void> say(SpeechEngine& engine, const PreparedSpeech& speech,
                 const platform::WaitCanceller& stop, Speaking& speaking) {
  // Probed on every call: the engine may have come or gone since the last.
  const auto found = engine.find_speech_engine(stop);
  if (!found.program) return fail("no tts backend");
  if (speech.silent) return {};

  // Each utterance interrupts the one before.
  engine.run_cancel(cancel_arguments(*found.program), stop);
  end(speaking, stop);
  // Whoever asked is going away: nothing new is started for them.
  if (stop.cancelled()) return {};
  speaking = ORVANE_TRY(engine.start_utterance(utterance_arguments(*found.program, speech)));
  return {};
}

Result<void> tts_speak(SpeechEngine& engine, const SpeakRequest& request,
                       const platform::WaitCanceller& stop, Speaking& speaking) {
  const PreparedSpeech speech = ORVANE_TRY(prepare_speech(request));
  return say(engine, speech, stop, speaking);
}

void tts_stop(SpeechEngine& engine, const platform::WaitCanceller& stop, Speaking& speaking) {
  if (const auto found = engine.find_speech_engine(stop); found.program) {
    engine.run_cancel(cancel_arguments(*found.program), stop);
    end(speaking, stop);
  }
}

}  // namespace orvane::speech
