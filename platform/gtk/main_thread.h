#pragma once
// The thread that owns the windows, and a way to hand it work from others.
#include <functional>

namespace orvane::platform {

// Marks the calling thread as the one the toolkit runs on; the application
// does this when it is built.
void adopt_main_thread();
bool on_main_thread();

// Runs `work` on the main loop in a later iteration, whichever thread asks;
// never at once, and never on the asking thread. Work that points at an
// object must check that the object is still there when it runs.
void post_to_main(std::function<void()> work);

}  // namespace orvane::platform
