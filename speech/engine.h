#pragma once
// The speech engine is a command-line program run as a child process. The
// commands reach it only through this interface, so tests can hand in a fake
// that records the argument vectors instead of running anything.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace orvane::speech {

// Always run by this bare name, so the search path decides which one runs.
inline constexpr std::string_view kEngineProgram = "spd-say";

// The longest the probe or a cancel request may take. A speech service that
// has stopped answering leaves its cancel request hanging; after this long
// it is killed and counted as done.
inline constexpr std::chrono::milliseconds kHelperLimit{2000};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // These may block for up to kHelperLimit, so they belong on a thread that
  // no window waits for; `stop` ends the wait at once.

  // kEngineProgram when it is on the search path (as `which` reports),
  // nothing otherwise, including when `which` itself cannot be run or does
  // not answer in time.
  virtual std::optional<std::string> find_speech_engine(const platform::WaitCanceller& stop) = 0;

  // Runs a cancel request (`argv`, program first) with all standard streams
  // inherited and waits for it to end. Whether it could start and how it
  // ended matter to no one, so nothing is returned.
  virtual void run_cancel(const std::vector<std::string>& argv,
                          const platform::WaitCanceller& stop) = 0;

  // Starts an utterance (`argv`, program first) with its output sent to the
  // null device, and leaves it running. Fails with the operating system's
  // error text when it cannot be started.
  virtual Result<void> start_utterance(const std::vector<std::string>& argv) = 0;
};

// The engine over real child processes. Utterances are never waited for;
// their exit status is collected by the main loop once they end, which needs
// the default GLib main context to be iterated.
class ProcessSpeechEngine final : public SpeechEngine {
 public:
  std::optional<std::string> find_speech_engine(const platform::WaitCanceller& stop) override;
  void run_cancel(const std::vector<std::string>& argv,
                  const platform::WaitCanceller& stop) override;
  Result<void> start_utterance(const std::vector<std::string>& argv) override;
};

}  // namespace orvane::speech
