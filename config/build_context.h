#pragma once
#include "base/result.h"
#include "config/identity.h"
#include "config/permissions.h"
#include "platform/app_context.h"

namespace orvane::config {

// The whole build-time context: identity, the embedded start page, the
// default window icon and the access rule over the permission tables resolved
// for the native `commands`. Fails when the version or a remote URL pattern
// does not parse.
Result<platform::BuildContext> create_build_context(CommandNames commands);

}  // namespace orvane::config
