#pragma once
// The global under which a page finds the host API, window.__ORVANE_HOST__:
// the panel's own scripts and the desktop bridge look it up by this name, so
// it is a contract with pages and does not change. Declared here once; the
// build writes it into host_api.js and bridge.js when it embeds them, in the
// form cmake/Embed.cmake reads: one `inline constexpr char` line each.

namespace orvane::platform {

inline constexpr char kHostGlobal[] = "__ORVANE_HOST__";

}  // namespace orvane::platform
