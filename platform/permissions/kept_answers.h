#pragma once
// The notification answers a profile keeps across runs, in a small text
// file of the data folder: one line per origin, "allow <origin>" or
// "deny <origin>". Location, camera and microphone are never written.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/result.h"
#include "platform/permissions/prompts.h"

namespace orvane::platform {

// More origins than anyone answers by hand; the rest of a file that says
// more is ignored, so a damaged file costs a bounded read.
inline constexpr std::size_t kMaxKeptOrigins = 1000;
inline constexpr std::size_t kMaxKeptFileBytes = 256 * 1024;

// Lines that do not hold a verdict and an origin a prompt could be about
// are skipped.
std::map<std::string, Answer> parse_kept_answers(std::string_view text);
std::string kept_answers_text(const std::map<std::string, Answer>& answers);

// Nothing (and no error) when the file does not exist.
Result<std::map<std::string, Answer>> read_kept_answers(const std::string& path);
// Replaces `path` as a whole (a new file renamed over it, mode 0600), so a
// crash leaves the old answers or the new ones, never half of either.
Result<void> write_kept_answers(const std::string& path,
                                const std::map<std::string, Answer>& answers);

// Writes answers on a thread of its own, so that an answer given on a
// prompt never waits for the disk: the data folder may be on a network
// mount that does not answer for minutes. Answers handed over while a write
// is under way are written after it, only the newest of them. Destroying
// the writer waits up to `exit_wait` for the newest to be written, so that
// the last answer given before the program ends is kept; a write that
// takes longer is left to its thread, which holds all it needs, rather
// than keep an ended program (and the instance it names on the bus) alive.
class KeptAnswersWriter {
 public:
  using Answers = std::map<std::string, Answer>;
  static constexpr std::chrono::milliseconds kExitWait{2000};
  // `write` runs on the writer's thread, one call at a time.
  explicit KeptAnswersWriter(std::function<void(const Answers&)> write,
                             std::chrono::milliseconds exit_wait = kExitWait);
  ~KeptAnswersWriter();
  KeptAnswersWriter(const KeptAnswersWriter&) = delete;
  KeptAnswersWriter& operator=(const KeptAnswersWriter&) = delete;

  void write(Answers answers);

 private:
  // Shared with the thread, which may outlive the writer.
  struct State {
    explicit State(std::function<void(const Answers&)> w) : write(std::move(w)) {}
    const std::function<void(const Answers&)> write;
    std::mutex mutex;
    std::condition_variable wake;     // the thread waits here for answers
    std::condition_variable settled;  // the destructor waits here for the last write
    std::optional<Answers> next;      // guarded by mutex
    bool writing = false;             // guarded by mutex
    bool stop = false;                // guarded by mutex
  };
  static void run(State& state);

  const std::chrono::milliseconds m_exit_wait;
  std::shared_ptr<State> m_state;
  std::thread m_thread;  // last: started once the rest is ready
};

}  // namespace orvane::platform
