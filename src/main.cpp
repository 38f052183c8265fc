// Start-up: assemble the shell on the platform and hand the main thread to
// the event loop. No arguments and no environment of our own are read.
#include "config/identity.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "shell/commands.h"
#include "shell/setup.h"
#include "shell/shell_context.h"
#include "shell/translations.h"
#include "src/panel_address.h"
#include "src/update_key.h"

int main() {
  using namespace orvane;
  // Before the toolkit starts, so that its own words follow the locale too.
  shell::use_translations(ORVANE_LOCALE_DIR);
  platform::AppBuilder builder;
  builder.command_handler(shell::command_handler(!kUpdatePublicKey.empty()));
  builder.setup(shell::make_setup_hook({kPanelAddress, config::kWindowTitle, kUpdatePublicKey}));

  // Built on the main thread: the context is small, and the one recursion in
  // building it (permission sets that name sets) stops at a shallow fixed
  // depth, so it needs no thread with a deep stack of its own.
  auto context = shell::create_build_context();
  if (!context) platform::fatal("error while running orvane desktop shell", context.error());

  auto app = builder.build(std::move(context).value());
  if (!app) platform::fatal("error while running orvane desktop shell", app.error());
  return app.value()->run();
}
