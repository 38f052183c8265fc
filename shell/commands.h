#pragma once
#include "platform/channel/command.h"
#include "platform/channel/dispatch.h"

namespace orvane::shell {

// The native command table: the speech and update rows. `signed_updates`:
// the build carries a release key, so install takes a signature.
const platform::CommandTable& command_table(bool signed_updates = false);

// The table as the platform's one command handler.
platform::CommandHandler command_handler(bool signed_updates = false);

}  // namespace orvane::shell
