/*
 * Runs the speech engine as child processes. The probe and the cancel request each block until
 * their child ends, the limit passes or `stop` is cancelled, while an utterance is started and
 * left running. The caller gets it as an Utterance that owns the child and forwards to it.
 */
#include "speech/engine.h"

#include "platform/process/process.h"

namespace orvane::speech {

using platform::StdStreams;
using platform::Stream;

namespace {

class ProcessUtterance final : public Utterance {
 public:
  explicit ProcessUtterance(platform::GroupChild child) : m_child(std::move(child)) {}
  bool ended() override { return m_child.ended(); }
  int ended_fd() const override { return m_child.ended_fd(); }
  void end_within(std::chrono::milliseconds grace, const platform::WaitCanceller& stop) override {
    m_child.end_within(grace, &stop);
  }

 private:
  platform::GroupChild m_child;  // killed with its group when still running at the end
};

}  // namespace

EngineSearch ProcessSpeechEngine::find_speech_engine(const platform::WaitCanceller& stop) {
  const std::string program(kEngineProgram);
  // Only the exit status is used, so the path `which` prints goes to the null device.
  auto run = platform::run_with_limit(
      {"which", program}, StdStreams{Stream::Inherit, Stream::Null, Stream::Null}, kHelperLimit,
      &stop);
  if (!run) return {std::nullopt, true};
  // Must come before the test of the code, which means something only after a normal exit: a
  // `which` that was killed must not pass for a missing engine.
  if (run->killed || !run->status.exited_normally) return {std::nullopt, false};
  if (run->status.code != 0) return {std::nullopt, true};
  return {program, true};
}

void ProcessSpeechEngine::run_cancel(const std::vector<std::string>& argv,
                                     const platform::WaitCanceller& stop) {
  (void)platform::run_with_limit(argv, StdStreams{}, kHelperLimit, &stop);
}

Result<std::unique_ptr<Utterance>> ProcessSpeechEngine::start_utterance(
    const std::vector<std::string>& argv) {
  auto child = ORVANE_TRY(
      platform::GroupChild::start(argv, StdStreams{Stream::Inherit, Stream::Null, Stream::Null}));
  return std::unique_ptr<Utterance>(std::make_unique<ProcessUtterance>(std::move(child)));
}

}  // namespace orvane::speech
