#pragma once
// Names the host API script shares with native code and with pages, each
// declared here once; the build writes them into host_api.js and bridge.js
// when it embeds them, in the form cmake/Embed.cmake reads: one
// `inline constexpr char` line each.

namespace orvane::platform {

// The global under which a page finds the host API, window.__ORVANE_HOST__:
// the panel's own scripts and the desktop bridge look it up by this name, so
// it is a contract with pages and does not change.
inline constexpr char kHostGlobal[] = "__ORVANE_HOST__";

// The event operations, as the operations table names them; the host API's
// listen() calls the first two.
inline constexpr char kEventListen[] = "event:listen";
inline constexpr char kEventUnlisten[] = "event:unlisten";
inline constexpr char kEventEmit[] = "event:emit";

}  // namespace orvane::platform
