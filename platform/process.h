#pragma once
// Starting child processes without a shell. A bare program name is looked up
// on PATH; a name with a "/" is used as it is.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/result.h"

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

// Starts the program and waits for it to end.
Result<ExitStatus> run_and_wait(const std::vector<std::string>& argv, StdStreams streams);

// Hands a started child that nobody waits for to the main loop, which
// collects its exit status when it ends so that no defunct entry lingers.
void reap_in_background(pid_t pid);

}  // namespace orvane::platform
