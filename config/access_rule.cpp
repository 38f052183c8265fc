#include "config/access_rule.h"

#include <memory>

#include "config/permissions.h"

namespace orvane::config {

Result<platform::AccessRule> build_access_rule(CommandNames commands) {
  auto table = build_access_table(commands);
  if (!table) return fail("invalid permission tables: " + table.error());
  auto shared = std::make_shared<const platform::AccessTable>(std::move(table).value());
  return platform::AccessRule([shared](std::string_view command, const platform::Caller& caller) {
    return shared->check(command, caller);
  });
}

Result<platform::OwnPageRule> build_own_page_rule(CommandNames commands) {
  auto table = build_access_table(commands);
  if (!table) return fail("invalid permission tables: " + table.error());
  auto shared = std::make_shared<const platform::AccessTable>(std::move(table).value());
  return platform::OwnPageRule(
      [shared](const platform::Caller& caller) { return shared->admits(caller); });
}

}  // namespace orvane::config
