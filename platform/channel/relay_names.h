#pragma once
// The names by which native code and the relay (relay.js) find each other.
// Declared here once; the build writes them into the relay when it embeds it,
// one `inline constexpr char` line each (cmake/Embed.cmake).

namespace orvane::platform::relay_names {

// The script world the relay runs in, which page script cannot enter.
inline constexpr char kWorld[] = "orvane-relay";
// The script message handler, registered in that world only.
inline constexpr char kChannel[] = "orvaneHost";
// The relay's mark on its world's window, so that it is installed once.
inline constexpr char kMark[] = "__orvaneRelay";

}  // namespace orvane::platform::relay_names
