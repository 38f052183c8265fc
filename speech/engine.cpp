#include "speech/engine.h"

#include "platform/process.h"

namespace orvane::speech {

using platform::StdStreams;
using platform::Stream;

std::optional<std::string> ProcessSpeechEngine::find_speech_engine(
    const platform::WaitCanceller& stop) {
  const std::string program(kEngineProgram);
  auto run = platform::run_with_limit(
      {"which", program}, StdStreams{Stream::Inherit, Stream::Null, Stream::Null}, kHelperLimit,
      &stop);
  if (!run || run->killed || !run->status.exited_normally || run->status.code != 0)
    return std::nullopt;
  return program;
}

void ProcessSpeechEngine::run_cancel(const std::vector<std::string>& argv,
                                     const platform::WaitCanceller& stop) {
  (void)platform::run_with_limit(argv, StdStreams{}, kHelperLimit, &stop);
}

Result<void> ProcessSpeechEngine::start_utterance(const std::vector<std::string>& argv) {
  auto pid = platform::spawn(argv, StdStreams{Stream::Inherit, Stream::Null, Stream::Null});
  if (!pid) return fail(pid.error());
  platform::reap_in_background(*pid);
  return {};
}

}  // namespace orvane::speech
