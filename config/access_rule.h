#pragma once
#include "base/result.h"
#include "config/permissions.h"
#include "platform/app_context.h"

namespace orvane::config {

// Both rules over the one resolution of the shell's permission tables for
// the native `commands`: which command a caller may run, and which pages
// those tables grant any command.
struct AccessRules {
  platform::AccessRule access;
  platform::OwnPageRule own_pages;
};
Result<AccessRules> build_access_rules(CommandNames commands);

}  // namespace orvane::config
