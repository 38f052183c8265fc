#pragma once
#include "base/result.h"
#include "platform/context.h"

namespace orvane::config {

// The access rule over the shell's resolved permission tables, built once.
Result<platform::AccessRule> build_access_rule();
// The pages the same tables grant any command.
Result<platform::OwnPageRule> build_own_page_rule();

}  // namespace orvane::config
