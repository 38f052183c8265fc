#pragma once
// The shell as its tests need it: built on the real build context and
// started, or the test binary stops, as no test can go on without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/app.h"
#include "shell/shell_context.h"

namespace orvane::e2e {

inline platform::App* start_shell_or_abort(platform::AppBuilder& builder) {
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
