#pragma once
// Gives the heap's free pages back to the system after a page has loaded.
// Start-up and each load leave freed memory scattered through the heap,
// which malloc keeps resident for reuse; a window that then sits on one
// page all day would hold it for nothing.
#include <webkit2/webkit2.h>

namespace orvane::platform {

// Every finished load of `view` asks for one release, done when the main
// loop is next idle; requests made before it runs share it.
void trim_heap_after_loads(WebKitWebView* view);

// Releases done so far (main thread only).
unsigned heap_trims_done();

}  // namespace orvane::platform
