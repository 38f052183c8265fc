/*
 * Resolves the permission tables once and wraps the result in two callbacks, one asked about a
 * command and its caller, the other about a caller alone.
 */
#include "config/access_rule.h"

#include <memory>

#include "config/permissions.h"

namespace orvane::config {

Result<AccessRules> build_access_rules(CommandNames commands) {
  auto table = build_access_table(commands);
  if (!table) return fail("invalid permission tables: " + table.error());
  // Both callbacks hold this pointer, so the table lives as long as either does.
  auto shared = std::make_shared<const platform::AccessTable>(std::move(table).value());
  return AccessRules{
      [shared](std::string_view command, const platform::Caller& caller) {
        return shared->check(command, caller);
      },
      [shared](const platform::Caller& caller) { return shared->admits(caller); }};
}

}  // namespace orvane::config
