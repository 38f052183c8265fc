/*
 * Turns the native command names into permissions and resolves them, with the platform's own,
 * against the panel's capability. The manifest and the capability are built from the same names,
 * so a new command is declared and granted together.
 */
#include "config/permissions.h"

#include <algorithm>

#include "config/capability.h"
#include "platform/permissions/builtin_permissions.h"

namespace orvane::config {

std::string permission_identifier(std::string_view kind, std::string_view command) {
  return std::string(kind) + "-" + platform::kebab_case(command);
}

// The views still point at the caller's text, which must outlive the list.
std::vector<std::string_view> sorted_command_names(CommandNames commands) {
  std::vector<std::string_view> names(commands.begin(), commands.end());
  std::sort(names.begin(), names.end());
  return names;
}

platform::Manifest own_manifest(CommandNames commands) {
  const std::vector<std::string_view> names = sorted_command_names(commands);
  platform::Manifest manifest;
  for (std::string_view command : names) {
    // The second field lists allowed commands and the third denied ones.
    manifest.permissions.push_back(
        {permission_identifier("allow", command), {std::string(command)}, {}});
  }
  for (std::string_view command : names) {
    manifest.permissions.push_back(
        {permission_identifier("deny", command), {}, {std::string(command)}});
  }
  return manifest;
}

Result<platform::AccessTable> build_access_table(CommandNames commands) {
  return platform::AccessTable::resolve({platform::builtin_manifest(), own_manifest(commands)},
                                        {panel_access_capability(commands)});
}

}  // namespace orvane::config
