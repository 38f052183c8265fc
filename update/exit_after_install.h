#pragma once
// The exit that follows a started installer, asked for from a thread of its
// own after a delay. The application may be destroyed before the delay is
// over (the user closed the window): the thread then finds it gone instead
// of calling into a destroyed object.
#include <chrono>
#include <functional>

#include "platform/command.h"

namespace orvane::update {

// Asks `app` to exit with `code` once `delay` has passed, unless `app` has
// been destroyed by then (its state registry is the witness).
void request_exit_after(platform::AppHandle& app, std::chrono::milliseconds delay, int code);

// The same request for a thread that may run after `app` is gone: made while
// `app` certainly lives, the call reaches it only if it still does, and
// touches nothing else of it.
using ExitRequest = std::function<void(std::chrono::milliseconds delay, int code)>;
ExitRequest exit_requester(platform::AppHandle& app);

}  // namespace orvane::update
