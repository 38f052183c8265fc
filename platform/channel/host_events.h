#pragma once
// The DOM events on which the host API (host_api.js, in the page's world) and
// the relay (relay.js, in its own world) talk: the document is the one thing
// both worlds share. Declared here once; the build writes them into both
// scripts when it embeds them (platform/CMakeLists.txt), and tests that play
// the page's part take them from here.
//
// The build reads each `inline constexpr char kName[] = "value";` line below
// and fills the placeholder @HOST_EVENT_NAME@ (kPiece: @HOST_EVENT_PIECE@);
// keep that form, one to a line. A value is held to the few characters that
// need no escaping in a script's string literal (cmake/Embed.cmake).

namespace orvane::platform::host_events {

// Page to relay: one request, in the format of platform/channel/wire.h.
inline constexpr char kRequest[] = "orvane-host-request";
// Page to relay: one long string lifted out of the next request.
inline constexpr char kPiece[] = "orvane-host-piece";
// Relay to page: the answer to one request.
inline constexpr char kResponse[] = "orvane-host-response";
// Relay to page: one native event for some of the document's handlers.
inline constexpr char kEvent[] = "orvane-host-event";

}  // namespace orvane::platform::host_events
