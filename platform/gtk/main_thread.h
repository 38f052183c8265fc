#pragma once
// The thread that owns the windows, and a way to hand it work from others.
#include <functional>
#include <thread>
#include <utility>

namespace orvane::platform {

// Marks the calling thread as the one the toolkit runs on; the application
// does this when it is built.
void adopt_main_thread();
bool on_main_thread();

// Runs `work` on the main loop in a later iteration, whichever thread asks;
// never at once, and never on the asking thread. Work that points at an
// object must check that the object is still there when it runs.
void post_to_main(std::function<void()> work);

// Runs `work` on a thread of its own, then `done` with what it gave on the
// main loop: for work that may wait on a file system that does not answer
// (a folder on a network mount). The thread may never come back, and may
// end after everything else has, so both carry values and weak handles
// only; `done` finds out for itself whether its object is still there.
template <class Work, class Done>
void run_off_main(Work work, Done done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    post_to_main([done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
  }).detach();
}

}  // namespace orvane::platform
