/*
 * Lists this process's children from /proc and sorts them into running and defunct, and gives the
 * speech tests helpers for fake programs and for checks in a death-test child. Both child queries
 * take a new snapshot on each call, so a test that waits for a change has to poll them. The
 * failure collector only gathers until finish() reports and ends the process.
 */
#include "tests/e2e/speech_e2e.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvane::e2e {

namespace {

struct ProcessStat {
  int pid = 0;
  char state = '?';
  int parent = 0;
  std::string command;
};

// /proc/<pid>/stat is "pid (comm) state ppid ..."; comm may hold spaces and
// parentheses, so it ends at the last ")".
bool read_stat(const std::filesystem::path& folder, ProcessStat& stat) {
  std::ifstream in(folder / "stat");
  std::string line;
  // A process may end between the listing and this read; the caller then skips it.
  if (!std::getline(in, line)) return false;
  auto open = line.find('(');
  auto close = line.rfind(')');
  // For "7 (a b) S 1" the last ")" is at 6, the state at 8 and the parent at 10, so the line must
  // reach that far.
  if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
    return false;
  stat.pid = std::atoi(line.c_str());
  stat.command = line.substr(open + 1, close - open - 1);
  stat.state = line[close + 2];
  stat.parent = std::atoi(line.c_str() + close + 4);
  return true;
}

std::vector<ProcessStat> children() {
  std::vector<ProcessStat> found;
  const int self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessStat stat;
    if (read_stat(entry.path(), stat) && stat.parent == self) found.push_back(stat);
  }
  return found;
}

}  // namespace

const char kVersionRoundTrips[] =
    "const times = [];"
    "for (let i = 0; i < 5; i++) {"
    "  const begun = performance.now();"
    "  await __ORVANE_HOST__.invoke('app:version');"
    "  times.push(performance.now() - begun);"
    "}"
    "return times;";

Calls wait_for_calls(const FakePrograms& fakes, const std::string& program, std::size_t count,
                     std::chrono::milliseconds timeout) {
  // The wait's result is dropped, so after a timeout the caller gets a shorter log and must check
  // it.
  spin_until([&] { return fakes.calls(program).size() >= count; }, timeout);
  return fakes.calls(program);
}

void use_only_fakes_with_logging_which(FakePrograms& fakes) {
  // The full path keeps the fake from finding itself through PATH.
  fakes.add("which", "exec /usr/bin/which \"$@\"");
  setenv("PATH", fakes.folder().c_str(), 1);
}

void write_program(const FakePrograms& fakes, const std::string& name, const std::string& content) {
  const std::string file = fakes.folder() + "/" + name;
  // The temporary stream closes here, so the content is written out before the file can be run.
  std::ofstream(file) << content;
  chmod(file.c_str(), 0755);
}

std::vector<int> defunct_children() {
  std::vector<int> pids;
  for (const auto& child : children())
    if (child.state == 'Z') pids.push_back(child.pid);
  return pids;
}

// Linux cuts the command name to 15 characters, so a longer `command_name` never matches. A script
// that execs another program is listed under that program's name.
std::vector<int> live_children_named(const std::string& command_name) {
  std::vector<int> pids;
  for (const auto& child : children())
    if (child.state != 'Z' && child.command == command_name) pids.push_back(child.pid);
  return pids;
}

void FreshProcessChecks::expect(bool held, const std::string& what) {
  if (!held) m_failures.push_back(what);
}

void FreshProcessChecks::expect_eq(const Json& actual, const Json& expected,
                                   const std::string& what) {
  if (actual != expected)
    m_failures.push_back(what + ": got " + actual.dump() + ", expected " + expected.dump());
}

void FreshProcessChecks::finish() {
  for (const auto& failure : m_failures) std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
  // _Exit need not flush streams and runs no exit handlers or static destructors.
  std::fflush(stderr);
  std::_Exit(m_failures.empty() ? 0 : 1);
}

}  // namespace orvane::e2e
