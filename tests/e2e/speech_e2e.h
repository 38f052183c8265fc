#pragma once
// Shared by the speech and bridge end-to-end tests: the fake engine's log,
// defunct children, and checks that run in a process of their own (the
// engine's availability is remembered for a process's life).
#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace orvane::e2e {

using Calls = std::vector<std::vector<std::string>>;

// Page script: round trips of a quick built-in command, in milliseconds, as
// the page measures them. The UI thread answers it, so a stuck UI thread
// shows here.
extern const char kVersionRoundTrips[];

// Iterates the main loop until `program` has logged at least `count` calls
// (or the timeout), and returns what it has logged.
Calls wait_for_calls(const FakePrograms& fakes, const std::string& program, std::size_t count,
                     std::chrono::milliseconds timeout = 10s);

// Adds a `which` that logs its arguments and then runs the real one, so that
// each engine probe shows in which.log while the answer stays the real
// `which`'s; then leaves only the fakes' folder on PATH, so that no engine
// installed on the machine can be found (the fakes' scripts name their
// interpreter in full). FakePrograms puts the old PATH back when it goes.
void use_only_fakes_with_logging_which(FakePrograms& fakes);

// Writes an executable file with `content` as it is (no recording prologue).
void write_program(const FakePrograms& fakes, const std::string& name, const std::string& content);

// Children of this process that have ended and have not been waited for.
std::vector<int> defunct_children();
// Children of this process that are still running, other than zombies.
std::vector<int> live_children_named(const std::string& command_name);

// Collects failures inside a death-test child, where gtest's own assertions
// cannot report back; finish() ends the process with 0 when all held, or
// prints the failures and ends it with 1.
class FreshProcessChecks {
 public:
  void expect(bool held, const std::string& what);
  void expect_eq(const Json& actual, const Json& expected, const std::string& what);
  [[noreturn]] void finish();

 private:
  std::vector<std::string> m_failures;
};

}  // namespace orvane::e2e
