#pragma once
#include "base/result.h"
#include "platform/app_context.h"

namespace orvane::shell {

// The build-time context, with permission tables derived from the rows of
// the native command table: a row added there is permitted to the panel
// with nothing else to edit.
Result<platform::BuildContext> create_build_context();

}  // namespace orvane::shell
