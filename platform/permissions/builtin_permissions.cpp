/*
 * Regroups the flat table of built-in operations by group, once, and derives both the list of
 * operation names and the permission manifest from the result. Both compose names with the same
 * helper, so the commands the manifest allows are spelled as in the list. The groups hold views,
 * not copies, so the text behind them must last as long as the static list.
 */
#include "platform/permissions/builtin_permissions.h"

#include <algorithm>
#include <cassert>
#include <map>

#include "platform/operations/builtin_operations.h"

namespace orvane::platform {

namespace {

std::string operation_name(std::string_view group, std::string_view operation) {
  return std::string(group) + ":" + std::string(operation);
}

// Only the identifier is rewritten: "path" and "is_absolute" give "path:allow-is-absolute", while
// the command it allows stays "path:is_absolute".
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
  static const std::vector<BuiltinGroup> groups = [] {
    // By group name, so that a group's place follows from its name alone.
    std::map<std::string_view, BuiltinGroup> by_name;
    // Entered first so that a group without operations still appears, with empty lists, and gets
    // an empty default set in the manifest.
    for (std::string_view name : builtin_groups_without_operations()) by_name[name].name = name;
    for (const BuiltinOperation& row : builtin_operations()) {
      const std::string_view group = builtin_group_of(row.name);
      assert(!group.empty());
      BuiltinGroup& entry = by_name[group];
      entry.name = group;
      // Skips the group and its colon: in "window:label" the group has 6 characters, so the
      // operation starts at index 7.
      const std::string_view operation = row.name.substr(group.size() + 1);
      (row.grant == Grant::Default ? entry.default_operations : entry.other_operations)
          .push_back(operation);
    }
    std::vector<BuiltinGroup> sorted;
    for (auto& [name, group] : by_name) sorted.push_back(std::move(group));
    return sorted;
  }();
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
      // The reference points into the growing vector and holds only until the next call, so the
      // loop over the default operations copies it at once.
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
