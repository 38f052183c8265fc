#pragma once
// The platform's built-in operation groups as permission data: each
// operation "<group>:<operation>" has one allow permission
// "<group>:allow-<operation>" (with "_" written "-"), and each group has the
// default set "<group>:default" of the operations a page may use unasked.
#include <string>
#include <string_view>
#include <vector>

#include "platform/permissions/acl.h"

namespace orvane::platform {

struct BuiltinGroup {
  std::string_view name;                             // "window"
  std::vector<std::string_view> default_operations;  // "label", ...
  std::vector<std::string_view> other_operations;    // outside the default set
};

// Every group, also those with no operations on this platform, by name;
// read from the operations table.
const std::vector<BuiltinGroup>& builtin_groups();

// Every operation this platform names, "<group>:<operation>", group by
// group, the default ones first.
std::vector<std::string> builtin_operation_names();

// One allow permission per operation and one default set per group.
Manifest builtin_manifest();

// "<group>:default"
std::string builtin_default_set(std::string_view group);

// A command or operation name as a permission identifier writes it: every
// "_" becomes "-" ("is_absolute" is "is-absolute").
std::string kebab_case(std::string_view name);

}  // namespace orvane::platform
