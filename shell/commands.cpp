/*
 * Assembles the speech and update commands into two tables, one for signed installers and one for
 * unsigned, and serves the chosen one directly or through a handler.
 */
#include "shell/commands.h"

#include "speech/commands.h"
#include "update/commands.h"

namespace orvane::shell {

const platform::CommandTable& command_table(bool signed_updates) {
  auto build = [](bool signed_installers) {
    platform::CommandTable t;
    t.add(speech::speech_commands());
    t.add(update::update_commands(signed_installers));
    return t;
  };
  // Static, so the returned reference stays valid after the call.
  static const platform::CommandTable plain = build(false);
  static const platform::CommandTable with_signatures = build(true);
  return signed_updates ? with_signatures : plain;
}

platform::CommandHandler command_handler(bool signed_updates) {
  return [signed_updates](platform::Invocation& invocation) {
    return command_table(signed_updates).handle(invocation);
  };
}

}  // namespace orvane::shell
