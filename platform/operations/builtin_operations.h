#pragma once
// The platform's own operations, declared once: each row names an operation
// "<group>:<operation>", its arguments, whether the group's default set
// grants it, and, when it needs nothing but its arguments, its body. The
// permission groups and the names the windowing layer must implement are
// read from these rows.
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/channel/command.h"
#include "platform/channel/dispatch.h"

namespace orvane::platform {

enum class Grant {
  Default,   // in "<group>:default", so a page granted the set may call it
  Explicit,  // only through its own allow permission
};

// A body that needs only its decoded arguments and the rest of the payload.
using PureBody = std::function<Result<Json>(const Args&, const Payload&)>;

struct BuiltinOperation {
  std::string_view name;  // "window:title"
  std::vector<Param> params;
  Grant grant;
  // Empty where the operation needs the running application or a window:
  // the windowing layer supplies that body under the same name.
  PureBody body{};
};

// Every row.
const std::vector<BuiltinOperation>& builtin_operations();

// The row named `name` exactly; null when there is none.
const BuiltinOperation* find_builtin_operation(std::string_view name);

// Groups that have no operation on this platform but keep their (empty)
// default set.
const std::vector<std::string_view>& builtin_groups_without_operations();

// "window" for "window:title"; empty when `name` has no ":".
std::string_view builtin_group_of(std::string_view name);

// Whether `rows` and the `supplied` body names fit together: every name is
// "<group>:<operation>" with both parts non-empty and stands once, every row
// has exactly one body (its own or a supplied one), and nothing is supplied
// that no row names. The error lists every misfit.
Result<void> check_builtin_bodies(const std::vector<BuiltinOperation>& rows,
                                  const std::vector<std::string_view>& supplied);

// The payload's member `key` where it is, for operations whose arguments are
// not plain scalars; null when absent. Never a copy: the value is the page's,
// as large as the request allows.
const Json* payload_member(const Payload& payload, const char* key);

}  // namespace orvane::platform
