#pragma once
#include "base/result.h"
#include "config/permissions.h"
#include "platform/app_context.h"

namespace orvane::config {

// The access rule over the shell's resolved permission tables for the native
// `commands`, built once.
Result<platform::AccessRule> build_access_rule(CommandNames commands);
// The pages the same tables grant any command.
Result<platform::OwnPageRule> build_own_page_rule(CommandNames commands);

}  // namespace orvane::config
