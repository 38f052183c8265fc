#pragma once
// The shell's own permission manifest and the resolved permission tables of
// the build.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/acl.h"

namespace orvane::config {

// The six native commands, as the permission tables name them.
const std::vector<std::string_view>& native_command_names();

// "allow-" or "deny-" followed by the command name with "_" written "-":
// permission_identifier("allow", "tts_speak") is "allow-tts-speak".
std::string permission_identifier(std::string_view kind, std::string_view command);

// Twelve permissions, one allow and one deny per native command; no
// default set.
platform::Manifest own_manifest();

// The allowed and denied tables resolved from the platform's manifest, the
// shell's manifest and the capability "panel-access". Fails only when a
// remote URL pattern does not compile (a broken build setting).
Result<platform::AccessTable> build_access_table();

}  // namespace orvane::config
