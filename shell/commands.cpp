#include "shell/commands.h"

#include "speech/commands.h"
#include "update/commands.h"

namespace orvane::shell {

const platform::CommandTable& command_table() {
  static const platform::CommandTable table = [] {
    platform::CommandTable t;
    t.add(speech::speech_commands());
    t.add(update::update_commands());
    return t;
  }();
  return table;
}

platform::CommandHandler command_handler() {
  return [](platform::Invocation& invocation) { return command_table().handle(invocation); };
}

}  // namespace orvane::shell
