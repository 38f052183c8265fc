#pragma once
// The command table: each command is declared once as a row (name,
// arguments, body); the table matches names exactly, decodes the named
// arguments in declaration order and answers the page exactly once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "platform/channel/command.h"

namespace orvane::platform {

enum class ArgType { String, F32, U64 };
enum class Presence { Required, Optional };

// Absent (monostate) means "no value": an optional argument without default.
using ArgValue = std::variant<std::monostate, std::string, float, std::uint64_t>;

struct Param {
  std::string_view key;
  ArgType type;
  Presence presence;
  // What an optional argument takes when the key is absent or null.
  ArgValue fallback{};
};

// Decoded arguments of one invocation, in declaration order.
class Args {
 public:
  Args() = default;
  Args(std::vector<std::string_view> keys, std::vector<ArgValue> values)
      : m_keys(std::move(keys)), m_values(std::move(values)) {}

  // Accessors for keys the row declares; asking for an undeclared key or the
  // wrong type is a programming error (asserts).
  const std::string& string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  float f32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  const ArgValue& raw(std::string_view key) const;

 private:
  std::vector<std::string_view> m_keys;
  std::vector<ArgValue> m_values;
};

// A body's outcome: a JSON result, or an error message for the page.
using CommandResult = Result<Json>;

// A body that answers later: it takes the responder over and answers it
// once its work is done, from any thread (the platform's responder carries
// the answer to the main context), or lets it go, which answers kNoResponse.
using DeferredBody = std::function<void(const Args&, AppHandle&, Responder&)>;

// Written with designated initialisers, naming the one body a row has:
// `{.name = "x", .args = {...}, .body = ...}` or `.deferred = ...`.
struct CommandRow {
  std::string_view name;
  std::vector<Param> args{};
  std::function<CommandResult(const Args&, AppHandle&)> body{};
  // Runs instead of `body` when set.
  DeferredBody deferred{};
};

// Decodes `payload` against `params`. The first failing argument decides the
// error: "invalid args `<key>` for command `<command>`: <reason>".
// The declared strings are moved out of `payload`, never copied (an installer
// piece is megabytes of text); the rest of it stays as it was. The payload
// stays the caller's: destroying a large one is left to its owner.
Result<Args> decode_args(std::string_view command, const std::vector<Param>& params,
                         Payload& payload);
// The same for a payload built for the call.
inline Result<Args> decode_args(std::string_view command, const std::vector<Param>& params,
                                Payload&& payload) {
  return decode_args(command, params, payload);
}

// How a JSON value is named in a type error: "integer `5`", "string \"x\"", ...
std::string describe_json_value(const Json& value);

class CommandTable {
 public:
  // Names must be unique; a duplicate is a programming error (asserts).
  void add(CommandRow row);
  void add(std::vector<CommandRow> rows);

  // The platform's CommandHandler contract: true when claimed and answered
  // (or, for a deferred row, handed to the body to answer later);
  // false, with the responder untouched, for a name no row has. Names match
  // byte for byte. A body or a decoding that throws is still answered, with
  // "command failed unexpectedly".
  bool handle(Invocation& invocation) const;

  std::vector<std::string_view> names() const;

 private:
  const CommandRow* find(std::string_view name) const;
  std::vector<CommandRow> m_rows;
};

}  // namespace orvane::platform
