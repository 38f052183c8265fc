#pragma once
// The speech engine is a command-line program run as a child process. The
// commands reach it only through this interface, so tests can hand in a fake
// that records the argument vectors instead of running anything.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process/process.h"

namespace orvane::speech {

// Always run by this bare name, so the search path decides which one runs.
inline constexpr std::string_view kEngineProgram = "spd-say";

// The longest the probe or a cancel request may take. A speech service that
// has stopped answering leaves its cancel request hanging; after this long
// it is killed and counted as done.
inline constexpr std::chrono::milliseconds kHelperLimit{2000};

// How long an utterance may still run once the next cancel has ended. A
// cancelled utterance ends at once unless the speech service has stopped
// answering; the grace only keeps one that is merely slow from being cut
// short on a busy machine.
inline constexpr std::chrono::milliseconds kUtteranceGrace{500};

// What a probe found. A probe cut short (killed at the limit, cancelled,
// or its `which` ended by a signal) cannot tell, and is not `certain`.
struct EngineSearch {
  std::optional<std::string> program;  // kEngineProgram when found
  bool certain = true;

  bool operator==(const EngineSearch&) const = default;
};

// An utterance that has been started. Whoever holds it collects it once it
// ends; letting go of one still running ends it, with whatever it started.
class Utterance {
 public:
  virtual ~Utterance() = default;
  // True once it has ended (and has been collected).
  virtual bool ended() = 0;
  // Readable once it has ended; -1 when there is none to watch, and ended()
  // must be asked from time to time.
  virtual int ended_fd() const = 0;
  // Gives it up to `grace` to end by itself (less once `stop` is
  // cancelled), then ends it.
  virtual void end_within(std::chrono::milliseconds grace, const platform::WaitCanceller& stop) = 0;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // These may block for up to kHelperLimit, so they belong on a thread that
  // no window waits for; `stop` ends the wait at once.

  // kEngineProgram when it is on the search path (as `which` reports),
  // nothing otherwise. A `which` that cannot be started finds nothing for
  // certain (nothing on this machine could tell); one that does not answer
  // in time, or is cancelled, finds nothing and is not certain.
  virtual EngineSearch find_speech_engine(const platform::WaitCanceller& stop) = 0;

  // Runs a cancel request (`argv`, program first) with all standard streams
  // inherited and waits for it to end. Whether it could start and how it
  // ended matter to no one, so nothing is returned.
  virtual void run_cancel(const std::vector<std::string>& argv,
                          const platform::WaitCanceller& stop) = 0;

  // Starts an utterance (`argv`, program first) with its output sent to the
  // null device, and leaves it running. Fails with the operating system's
  // error text when it cannot be started.
  virtual Result<std::unique_ptr<Utterance>> start_utterance(
      const std::vector<std::string>& argv) = 0;
};

// The engine over real child processes. Each utterance runs in a process
// group of its own, which its Utterance alone reaps and, when let go of
// while still running, kills whole.
class ProcessSpeechEngine final : public SpeechEngine {
 public:
  EngineSearch find_speech_engine(const platform::WaitCanceller& stop) override;
  void run_cancel(const std::vector<std::string>& argv,
                  const platform::WaitCanceller& stop) override;
  Result<std::unique_ptr<Utterance>> start_utterance(const std::vector<std::string>& argv) override;
};

}  // namespace orvane::speech
