#pragma once
// The application as a thread that may outlive it sees it, and the exit that
// follows a started installer, asked for from a thread of its own after a
// delay. The application may be destroyed before such a thread is done (the
// user closed the window): the thread then finds it gone instead of calling
// into a destroyed object.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/channel/command.h"

namespace orvane::update {

// What a thread holds: the application, for as long as it lives. The
// pointer is cleared, under the lock, when the application's state is
// destroyed; a thread that holds the lock while it uses the application
// makes that destruction wait for it.
struct LiveApp {
  std::mutex mutex;
  platform::AppHandle* app = nullptr;  // guarded by mutex; null once gone
};

// Made while `app` certainly lives (on the main thread); one per
// application, however often it is asked for.
std::shared_ptr<LiveApp> live_app(platform::AppHandle& app);

// An exit request for a thread that may run after `app` is gone: the call
// reaches `app` only if it still lives, and touches nothing else of it.
using ExitRequest = std::function<void(std::chrono::milliseconds delay, int code)>;
ExitRequest exit_requester(platform::AppHandle& app);

}  // namespace orvane::update
