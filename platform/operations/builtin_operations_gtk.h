#pragma once
// The platform's own operations, named "<group>:<operation>" and declared in
// the operations table (platform/operations/builtin_operations.h); this adds the bodies
// that need the application or a window. Which of them a page may call is the
// access rule's business; this only runs them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/channel/command.h"

namespace orvane::platform {

class GtkApp;
class GtkWebWindow;

struct BuiltinCall {
  GtkWebWindow& window;         // the calling window
  const std::string& document;  // the calling document's relay token
};

class Builtins {
 public:
  explicit Builtins(GtkApp& app);
  // Runs the operation `name`; nothing when the platform has no such
  // operation, so the application's commands get their turn (with `payload`
  // untouched). An operation's declared string arguments are moved out of
  // `payload`; what else it reads from there stays.
  std::optional<Result<Json>> run(std::string_view name, Payload& payload, const BuiltinCall& call);
  // Whether every row of the operations table has exactly one body here or
  // of its own, and every body here a row (see check_builtin_bodies).
  static Result<void> check();

 private:
  GtkApp& m_app;
};

}  // namespace orvane::platform
