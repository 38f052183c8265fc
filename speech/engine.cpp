#include "speech/engine.h"

#include "platform/process.h"

namespace orvane::speech {

using platform::StdStreams;
using platform::Stream;

std::optional<std::string> ProcessSpeechEngine::find_speech_engine() {
  const std::string program(kEngineProgram);
  auto status = platform::run_and_wait({"which", program},
                                       StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  if (!status || !status->exited_normally || status->code != 0) return std::nullopt;
  return program;
}

void ProcessSpeechEngine::run_cancel(const std::vector<std::string>& argv) {
  (void)platform::run_and_wait(argv, StdStreams{});
}

Result<void> ProcessSpeechEngine::start_utterance(const std::vector<std::string>& argv) {
  auto pid = platform::spawn(argv, StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  if (!pid) return fail(pid.error());
  platform::reap_in_background(*pid);
  return {};
}

}  // namespace orvane::speech
