#pragma once
#include "platform/context.h"
#include "platform/result.h"

namespace orvane::config {

// The access rule over the shell's resolved permission tables, built once.
Result<platform::AccessRule> build_access_rule();

}  // namespace orvane::config
