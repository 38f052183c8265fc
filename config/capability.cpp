/*
 * Describes what pages in the main window may call, as a list of permission names for the access
 * table to resolve. Names of the shell's own commands come from the same helper that names them in
 * its manifest, so the two sides match.
 */
#include "config/capability.h"

#include "config/build_settings.h"
#include "config/identity.h"
#include "config/permissions.h"
#include "platform/permissions/builtin_permissions.h"

namespace orvane::config {

std::string panel_host_pattern() { return std::string("https://") + kPanelHost; }

std::string service_subdomains_pattern() { return std::string("https://*.") + kServiceDomain; }

platform::Capability panel_access_capability(CommandNames commands) {
  platform::Capability capability;
  capability.identifier = kPanelAccessCapability;
  capability.windows = {std::string(kMainWindowLabel)};
  capability.local = true;
  capability.remote_urls = {panel_host_pattern(), service_subdomains_pattern()};
  for (const platform::BuiltinGroup& group : platform::builtin_groups()) {
    capability.permissions.push_back(platform::builtin_default_set(group.name));
  }
  // The shell's own commands, each by its allow permission; the deny
  // permissions are granted to no one.
  for (std::string_view command : sorted_command_names(commands)) {
    capability.permissions.push_back(permission_identifier("allow", command));
  }
  return capability;
}

}  // namespace orvane::config
