#include "platform/channel/dispatch.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <exception>

namespace orvane::platform {

namespace {

// Quotes a string the way the page sees it in type errors: in double quotes,
// with quotes, backslashes and control characters escaped so that an error
// message never carries raw line breaks or invisible bytes.
std::string quote_string(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape_code = [](std::string& out, unsigned code) {
    out += "\\u{";
    char digits[8];
    int n = 0;
    do {
      digits[n++] = kHex[code & 0xF];
      code >>= 4;
    } while (code != 0);
    while (n > 0) out += digits[--n];
    out += '}';
  };

  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      escape_code(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 control characters (U+0080..U+009F) are as invisible as C0 ones.
      escape_code(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// The shortest digits that read back as the same double, written out in
// plain decimal notation (no exponent) and always with a fraction part, so
// that 1e20 reads "100000000000000000000.0".
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

  const std::size_t e_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e_at);
  int exponent = 0;
  std::from_chars(scientific.data() + e_at + 1 + (scientific[e_at + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);

  std::string text;
  if (!mantissa.empty() && mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The decimal point follows this many digits of `digits`.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (point >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(point - count), '0');
    text += ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

std::string invalid_type(const Json& found, std::string_view wanted) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(wanted);
}

std::string_view wanted_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::F32:
      return "f32";
    case ArgType::U64:
      return "u64";
  }
  return "a value";
}

// Converts a present, non-null JSON value to the argument's type; the error
// is the reason alone, without the "invalid args" frame.
Result<ArgValue> convert(Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      if (value.is_string()) return ArgValue(std::move(value.get_ref<std::string&>()));
      break;
    case ArgType::F32:
      if (value.is_number_unsigned())
        return ArgValue(static_cast<float>(value.get<std::uint64_t>()));
      if (value.is_number_integer()) return ArgValue(static_cast<float>(value.get<std::int64_t>()));
      if (value.is_number_float()) return ArgValue(static_cast<float>(value.get<double>()));
      break;
    case ArgType::U64:
      if (value.is_number_unsigned()) return ArgValue(value.get<std::uint64_t>());
      if (value.is_number_integer()) {
        // Values built in C++ from a signed int are signed even when >= 0.
        const auto n = value.get<std::int64_t>();
        if (n >= 0) return ArgValue(static_cast<std::uint64_t>(n));
        return fail("invalid value: integer `" + std::to_string(n) + "`, expected u64");
      }
      break;
  }
  return fail(invalid_type(value, wanted_name(type)));
}

Result<ArgValue> extract(std::string_view command, const Param& param, Payload& payload) {
  if (std::holds_alternative<Bytes>(payload)) {
    return fail("command " + std::string(command) + " expected a value for key " +
                std::string(param.key) + " but the IPC call used a bytes payload");
  }
  Json& object = std::get<Json>(payload);
  const bool required = param.presence == Presence::Required;
  Json* value = nullptr;
  if (object.is_object()) {
    auto it = object.find(param.key);
    if (it != object.end()) value = &*it;
  }
  if (value == nullptr) {
    if (required) {
      return fail("command " + std::string(command) + " missing required key " +
                  std::string(param.key));
    }
    return param.fallback;
  }
  if (value->is_null() && !required) return param.fallback;
  return convert(*value, param.type);
}

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    case Json::value_t::binary:
      return "a byte array";
    case Json::value_t::discarded:
      break;
  }
  return "null";
}

Result<Args> decode_args(std::string_view command, const std::vector<Param>& params,
                         Payload& payload) {
  std::vector<std::string_view> keys;
  std::vector<ArgValue> values;
  keys.reserve(params.size());
  values.reserve(params.size());
  for (const Param& param : params) {
    auto value = extract(command, param, payload);
    if (!value) {
      return fail("invalid args `" + std::string(param.key) + "` for command `" +
                  std::string(command) + "`: " + value.error());
    }
    keys.push_back(param.key);
    values.push_back(std::move(*value));
  }
  return Args(std::move(keys), std::move(values));
}

const ArgValue& Args::raw(std::string_view key) const {
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i] == key) return m_values[i];
  }
  assert(false && "argument not declared by the row");
  static const ArgValue kNone;
  return kNone;
}

const std::string& Args::string(std::string_view key) const {
  return std::get<std::string>(raw(key));
}

std::optional<std::string> Args::optional_string(std::string_view key) const {
  const ArgValue& value = raw(key);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::string>(value);
}

float Args::f32(std::string_view key) const { return std::get<float>(raw(key)); }

std::uint64_t Args::u64(std::string_view key) const { return std::get<std::uint64_t>(raw(key)); }

void CommandTable::add(CommandRow row) {
  assert(find(row.name) == nullptr && "command declared twice");
  m_rows.push_back(std::move(row));
}

void CommandTable::add(std::vector<CommandRow> rows) {
  for (CommandRow& row : rows) add(std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  // string_view equality compares lengths first, then every byte.
  for (const CommandRow& row : m_rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(m_rows.size());
  for (const CommandRow& row : m_rows) names.push_back(row.name);
  return names;
}

bool CommandTable::handle(Invocation& invocation) const {
  const CommandRow* row = find(invocation.command);
  if (row == nullptr) return false;

  // Bodies report their failures as values; anything thrown past one, or
  // out of the decoding (an allocation that fails), is still answered, so
  // the page's promise never stays pending and nothing unwinds into the
  // caller's event loop.
  try {
    // The invocation is consumed here, so its strings are moved, not copied.
    auto args = decode_args(row->name, row->args, invocation.payload);
    if (!args) {
      invocation.responder.reject(args.error());
      return true;
    }
    if (row->deferred) {
      // A responder the body neither answered nor took over answers when
      // the invocation ends.
      row->deferred(*args, invocation.app, invocation.responder);
      return true;
    }
    CommandResult outcome = row->body(*args, invocation.app);
    if (outcome) {
      invocation.responder.resolve(*outcome);
    } else {
      invocation.responder.reject(outcome.error());
    }
  } catch (...) {
    invocation.responder.reject("command failed unexpectedly");
  }
  return true;
}

}  // namespace orvane::platform
