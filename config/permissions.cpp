#include "config/permissions.h"

#include "config/capability.h"
#include "platform/builtin_permissions.h"

namespace orvane::config {

const std::vector<std::string_view>& native_command_names() {
  static const std::vector<std::string_view> names = {
      "orvane_update_begin", "orvane_update_chunk", "orvane_update_install",
      "tts_available",       "tts_speak",           "tts_stop",
  };
  return names;
}

std::string permission_identifier(std::string_view kind, std::string_view command) {
  return std::string(kind) + "-" + platform::kebab_case(command);
}

platform::Manifest own_manifest() {
  platform::Manifest manifest;
  for (std::string_view command : native_command_names()) {
    manifest.permissions.push_back(
        {permission_identifier("allow", command), {std::string(command)}, {}});
  }
  for (std::string_view command : native_command_names()) {
    manifest.permissions.push_back(
        {permission_identifier("deny", command), {}, {std::string(command)}});
  }
  return manifest;
}

Result<platform::AccessTable> build_access_table() {
  return platform::AccessTable::resolve({platform::builtin_manifest(), own_manifest()},
                                        {panel_access_capability()});
}

}  // namespace orvane::config
