#pragma once
#include "platform/command.h"
#include "platform/dispatch.h"

namespace orvane::shell {

// The native command table: the speech and update rows.
const platform::CommandTable& command_table();

// The table as the platform's one command handler.
platform::CommandHandler command_handler();

}  // namespace orvane::shell
