#pragma once
// The shell's own permission manifest and the resolved permission tables of
// the build, both derived from the names of the native command rows. Those
// rows live above this layer; whoever holds them passes their names in.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/permissions/acl.h"

namespace orvane::config {

// The native commands, by the names their rows declare. Their order does not
// matter: every list derived from them is in name order.
using CommandNames = std::span<const std::string_view>;

// "allow-" or "deny-" followed by the command name with "_" written "-":
// permission_identifier("allow", "tts_speak") is "allow-tts-speak".
std::string permission_identifier(std::string_view kind, std::string_view command);

// `commands` in name order.
std::vector<std::string_view> sorted_command_names(CommandNames commands);

// One allow permission per command, then one deny permission per command,
// each group in name order; no default set.
platform::Manifest own_manifest(CommandNames commands);

// The allowed and denied tables resolved from the platform's manifest, the
// shell's manifest and the capability "panel-access". Fails only when a
// remote URL pattern does not compile (a broken build setting).
Result<platform::AccessTable> build_access_table(CommandNames commands);

}  // namespace orvane::config
