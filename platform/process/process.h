#pragma once
// Starting child processes without a shell. A bare program name is looked up
// on PATH; a name with a "/" is used as it is.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace orvane::platform {

enum class Stream { Inherit, Null };

struct StdStreams {
  Stream in = Stream::Inherit;
  Stream out = Stream::Inherit;
  Stream err = Stream::Inherit;
};

// How a waited-for child ended.
struct ExitStatus {
  bool exited_normally = false;  // false: killed by a signal
  int code = -1;                 // exit code when exited_normally
};

// "<description> (os error <n>)", as pages receive operating-system failures.
std::string os_error_text(int error_number);

// Starts argv[0] with the arguments argv[1..]. Fails with os_error_text when
// the program cannot be started (not found, not executable, ...).
Result<pid_t> spawn(const std::vector<std::string>& argv, StdStreams streams);

// Ends limited waits from another thread at once, for instance when the
// owner of the waiting thread goes away. Once cancelled it stays cancelled.
class WaitCanceller {
 public:
  WaitCanceller();
  WaitCanceller(const WaitCanceller&) = delete;
  WaitCanceller& operator=(const WaitCanceller&) = delete;

  void cancel();
  bool cancelled() const;
  // Readable once cancelled; -1 when none could be made (cancel() then only
  // shows at the next check, within a few milliseconds).
  int fd() const { return m_fd.get(); }

 private:
  UniqueFd m_fd;
  std::atomic_bool m_cancelled{false};
};

struct LimitedExit {
  ExitStatus status;
  // The limit passed or the wait was cancelled, and the child was killed.
  bool killed = false;
};

// Starts the program in a process group of its own and waits at most
// `limit` for it. A child still running then, or when `canceller` is
// cancelled, is killed together with everything in its group (a script's
// own children included) and reaped, so nothing of it lingers. Fails like
// spawn() when it cannot start; a cancelled canceller starts nothing and
// reports a kill.
Result<LimitedExit> run_with_limit(const std::vector<std::string>& argv, StdStreams streams,
                                   std::chrono::milliseconds limit,
                                   const WaitCanceller* canceller = nullptr);

// A child in a process group of its own that only this object reaps, so
// that its group can be killed without the pid having gone to someone else.
// Letting go of one still running kills its whole group and reaps it.
class GroupChild {
 public:
  // Fails like spawn() when it cannot start.
  static Result<GroupChild> start(const std::vector<std::string>& argv, StdStreams streams);

  GroupChild(GroupChild&& other) noexcept;
  GroupChild& operator=(GroupChild&& other) noexcept;
  GroupChild(const GroupChild&) = delete;
  GroupChild& operator=(const GroupChild&) = delete;
  ~GroupChild();

  pid_t pid() const { return m_pid; }
  // Collects the child without waiting when it has ended; true once it has.
  bool ended();
  // Readable once the child has ended; -1 when none could be made (kernels
  // before 5.3), and ended() must then be asked from time to time.
  int ended_fd() const { return m_ended_fd.get(); }
  // Kills the group while the child is not yet reaped, then reaps it.
  void kill_group();
  // Gives the child up to `limit` to end by itself (less once `canceller`
  // is cancelled), collects it if it did, and kills its group if not.
  void end_within(std::chrono::milliseconds limit, const WaitCanceller* canceller = nullptr);

 private:
  GroupChild(pid_t pid, int ended_fd) : m_pid(pid), m_ended_fd(ended_fd) {}
  void release();

  pid_t m_pid = -1;  // -1 once reaped or moved from
  UniqueFd m_ended_fd;
};

// Hands a started child that nobody waits for to the main loop, which
// collects its exit status when it ends so that no defunct entry lingers.
void reap_in_background(pid_t pid);

}  // namespace orvane::platform
