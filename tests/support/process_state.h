#pragma once
// How a test sees whether a process it did not start itself has ended.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace orvane::testing {

// "R" or "S" while it runs, "Z" while it waits for its parent, "" once gone.
inline std::string process_state(long pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(stat_file, stat)) return "";
  const auto close = stat.rfind(')');
  return close == std::string::npos ? "" : stat.substr(close + 2, 1);
}

// Whether `pid` is gone or a zombie within 10 s: a killed process may take
// a moment to act on the signal.
inline bool ends_soon(long pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string state = process_state(pid);
    if (state.empty() || state == "Z") return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
}

}  // namespace orvane::testing
