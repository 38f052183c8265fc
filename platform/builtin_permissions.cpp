#include "platform/builtin_permissions.h"

#include <algorithm>

namespace orvane::platform {

namespace {

std::string operation_name(std::string_view group, std::string_view operation) {
  return std::string(group) + ":" + std::string(operation);
}

std::string allow_identifier(std::string_view group, std::string_view operation) {
  return std::string(group) + ":allow-" + kebab_case(operation);
}

}  // namespace

std::string kebab_case(std::string_view name) {
  std::string kebab(name);
  std::replace(kebab.begin(), kebab.end(), '_', '-');
  return kebab;
}

const std::vector<BuiltinGroup>& builtin_groups() {
  // "image", "menu", "resources" and "tray" have no operation here (the
  // program shows no menu, tray icon or image of its own), yet stay as
  // groups: the panel's capability grants all nine platform default sets by
  // name, and an empty set grants nothing.
  static const std::vector<BuiltinGroup> groups = {
      {"app", {"name", "version", "identifier"}, {}},
      {"event", {"listen", "unlisten", "emit"}, {}},
      {"image", {}, {}},
      {"menu", {}, {}},
      {"path",
       {"join", "basename", "dirname", "extname", "normalize", "is_absolute", "temp_dir",
        "home_dir"},
       {}},
      {"resources", {}, {}},
      {"tray", {}, {}},
      {"webview", {"label", "url"}, {"create"}},
      {"window",
       {"label", "title", "inner_size", "is_maximized", "is_visible"},
       {"create", "set_title", "maximize", "close"}},
  };
  return groups;
}

std::vector<std::string> builtin_operation_names() {
  std::vector<std::string> names;
  for (const BuiltinGroup& group : builtin_groups()) {
    for (std::string_view operation : group.default_operations) {
      names.push_back(operation_name(group.name, operation));
    }
    for (std::string_view operation : group.other_operations) {
      names.push_back(operation_name(group.name, operation));
    }
  }
  return names;
}

std::string builtin_default_set(std::string_view group) { return std::string(group) + ":default"; }

Manifest builtin_manifest() {
  Manifest manifest;
  for (const BuiltinGroup& group : builtin_groups()) {
    // Every operation gets its allow permission; the default ones also join
    // the group's default set.
    auto add = [&](std::string_view operation) -> const std::string& {
      manifest.permissions.push_back(
          {allow_identifier(group.name, operation), {operation_name(group.name, operation)}, {}});
      return manifest.permissions.back().identifier;
    };
    PermissionSet defaults{builtin_default_set(group.name), {}};
    for (std::string_view operation : group.default_operations)
      defaults.permissions.push_back(add(operation));
    for (std::string_view operation : group.other_operations) add(operation);
    manifest.sets.push_back(std::move(defaults));
  }
  return manifest;
}

}  // namespace orvane::platform
