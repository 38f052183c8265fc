// Prints the permission tables the shell resolves at start from its command
// rows: the size of the allowed table, its commands per group, and every
// command with its entries.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "config/permissions.h"
#include "platform/permissions/acl.h"
#include "platform/permissions/builtin_permissions.h"
#include "shell/commands.h"

namespace {

std::string group_of(const std::string& command) {
  const auto colon = command.find(':');
  return colon == std::string::npos ? "shell" : command.substr(0, colon);
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

void print_table(const char* name, const orvane::platform::CommandEntries& table) {
  std::printf("%s table: %zu commands\n", name, table.size());
  std::map<std::string, std::size_t> per_group;
  for (const auto& group : orvane::platform::builtin_groups()) per_group[std::string(group.name)];
  per_group["shell"];
  for (const auto& [command, entries] : table) ++per_group[group_of(command)];
  if (!table.empty()) {
    for (const auto& [group, count] : per_group) std::printf("  %-10s %zu\n", group.c_str(), count);
  }
  for (const auto& [command, entries] : table) {
    std::printf("%s\n", command.c_str());
    for (const auto& entry : entries) {
      const std::string context =
          entry.is_local() ? std::string("local") : "remote " + entry.remote->pattern_string();
      std::printf("  %-36s windows %s  webviews %s\n", context.c_str(), list(entry.windows).c_str(),
                  list(entry.webviews).c_str());
    }
  }
}

}  // namespace

int main() {
  const auto rows = orvane::shell::command_table().names();
  auto table = orvane::config::build_access_table(rows);
  if (!table) {
    std::fprintf(stderr, "acl-table: %s\n", table.error().c_str());
    return 1;
  }
  print_table("allowed", table->allowed());
  print_table("denied", table->denied());

  // The panel is granted every platform default set and every native
  // command's allow permission, so exactly those names are allowed.
  std::set<std::string> expected;
  for (const auto& group : orvane::platform::builtin_groups()) {
    for (std::string_view operation : group.default_operations)
      expected.insert(std::string(group.name) + ":" + std::string(operation));
  }
  for (std::string_view command : rows) expected.insert(std::string(command));
  std::set<std::string> allowed;
  for (const auto& [command, entries] : table->allowed()) allowed.insert(command);
  std::printf("allowed table %s the default operations and the native commands\n",
              allowed == expected ? "holds exactly" : "DIFFERS FROM");
  return 0;
}
