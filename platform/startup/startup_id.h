#pragma once
// Startup notification as freedesktop.org desktops do it: a launcher hands
// each start an id, and the window that start shows, or
// the running window it raises, ends the launcher's busy cursor with it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::platform {

// The X server time of the click or key that launched, which launchers
// write into the id as "_TIME<n>" at its end. A window raised with it is
// raised for that input, not as a window stealing the focus later.
// Nullopt when the id carries none.
std::optional<std::uint32_t> startup_time(std::string_view id);

}  // namespace orvane::platform
