#pragma once
// Start-up failures are fatal: one report on standard error, then an abort
// with no clean-up.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane::platform {

[[noreturn]] inline void fatal(std::string_view message, std::string_view cause = {}) {
  if (cause.empty())
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
  else
    std::fprintf(stderr, "%.*s: %.*s\n", int(message.size()), message.data(), int(cause.size()),
                 cause.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvane::platform
