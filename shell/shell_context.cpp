#include "shell/shell_context.h"

#include "config/build_context.h"
#include "shell/commands.h"

namespace orvane::shell {

Result<platform::BuildContext> create_build_context() {
  // Signing changes how install checks its installer, not which rows exist,
  // so either table names the same commands.
  return config::create_build_context(command_table().names());
}

}  // namespace orvane::shell
