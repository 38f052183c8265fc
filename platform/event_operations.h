#pragma once
// The event operations by name. The host API script calls the first two for
// its listen(), so the build writes them into host_api.js when it embeds it,
// in the form cmake/Embed.cmake reads: one `inline constexpr char` line each.

namespace orvane::platform::event_operations {

inline constexpr char kListen[] = "event:listen";
inline constexpr char kUnlisten[] = "event:unlisten";
inline constexpr char kEmit[] = "event:emit";

}  // namespace orvane::platform::event_operations
