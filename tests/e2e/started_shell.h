#pragma once
// The shell as its tests need it: built on the real build context and
// started, or the test binary stops, as no test can go on without it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/app.h"
#include "shell/shell_context.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {

inline platform::App* start_shell_or_abort(platform::AppBuilder& builder) {
  // The shell keeps website data under the product's name; a test binary
  // run by hand, outside ctest, must not use the user's own.
  const std::string profile = build_dir() + "/e2e-profiles/" + program_invocation_short_name;
  setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (profile + "/cache").c_str(), 1);
  auto context = shell::create_build_context();
  auto app = context ? builder.build(std::move(context).value())
                     : Result<std::unique_ptr<platform::App>>(fail(context.error()));
  if (!app) {
    ADD_FAILURE() << app.error();
    std::abort();
  }
  if (auto started = app.value()->start(); !started) {
    ADD_FAILURE() << started.error();
    std::abort();
  }
  return app.value().release();
}

}  // namespace orvane::e2e
