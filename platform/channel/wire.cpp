#include "platform/channel/wire.h"

#include <glib.h>

#include <charconv>
#include <utility>

#include "base/code_points.h"

namespace orvane::platform::wire {

namespace {

bool hex4(const std::string& text, std::size_t at, unsigned* value) {
  if (at + 4 > text.size()) return false;
  unsigned v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_ascii_hex_digit(c)) return false;
    v = (v << 4) | unsigned(hex_value(c));
  }
  *value = v;
  return true;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

const std::string& placeholder_marker() {
  static const std::string marker = std::string(1, '\0') + kPlaceholderWord;
  return marker;
}

// The index a placeholder names: one to nine digits, no leading zero.
std::optional<std::size_t> placeholder_index(const std::string& text) {
  const std::string& marker = placeholder_marker();
  if (text.compare(0, marker.size(), marker) != 0) return std::nullopt;
  const char* digits = text.data() + marker.size();
  const char* end = text.data() + text.size();
  if (end - digits < 1 || end - digits > 9 || (*digits == '0' && end - digits > 1))
    return std::nullopt;
  std::size_t index = 0;
  auto [stop, ec] = std::from_chars(digits, end, index);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return index;
}

// Puts each piece in the place of the placeholder that names it. The walk
// keeps its own stack: nesting is bounded, but not by the C++ stack.
Result<void> restore_pieces(Json& root, Pieces* pieces, std::size_t budget) {
  const std::size_t count = pieces ? pieces->count() : 0;
  std::vector<bool> used(count, false);
  std::size_t placed = 0;
  std::vector<Json*> todo{&root};
  while (!todo.empty()) {
    Json* value = todo.back();
    todo.pop_back();
    if (value->is_structured()) {
      for (auto& item : *value) todo.push_back(&item);
      continue;
    }
    if (!value->is_string()) continue;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.size() < placeholder_marker().size() || text[0] != '\0') continue;
    if (text.compare(0, placeholder_marker().size(), placeholder_marker()) != 0) continue;
    auto index = placeholder_index(text);
    // A piece named twice would be copied twice: refused, whatever it holds.
    if (!index || *index >= count || used[*index]) return fail(kMalformed);
    used[*index] = true;
    auto piece = pieces->take(*index);
    if (!piece) return fail(kMalformed);
    if (piece->size() > budget) return fail(kTooLarge);
    budget -= piece->size();
    *value = std::move(*piece);
    ++placed;
  }
  // Pieces no placeholder names belong to some other request.
  if (placed != count) return fail(kMalformed);
  return {};
}

}  // namespace

Scan scan_json(std::string& text, std::size_t depth_limit) {
  Scan scan;
  std::size_t depth = 0;
  bool in_string = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\') {
        unsigned unit = 0;
        if (i + 1 < n && text[i + 1] == 'u' && hex4(text, i + 2, &unit)) {
          if (is_high(unit)) {
            unsigned next = 0;
            if (i + 7 < n && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                hex4(text, i + 8, &next) && is_low(next)) {
              i += 11;
              continue;
            }
          }
          if (is_high(unit) || is_low(unit)) {
            text.replace(i + 2, 4, "fffd");
            scan.repaired = true;
          }
          i += 5;
        } else {
          ++i;  // the escaped character, whatever it is
        }
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > scan.depth) scan.depth = depth;
      // Past the limit the rest does not matter: the request is refused.
      if (depth > depth_limit) return scan;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return scan;
}

namespace {

// A name as nearly every request writes it: quoted, and nothing in it that
// JSON would have to read (an escape, a control character).
std::optional<std::string_view> plain_name(std::string_view field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::nullopt;
  const std::string_view inside = field.substr(1, field.size() - 2);
  for (unsigned char c : inside)
    if (c < 0x20 || c == '"' || c == '\\') return std::nullopt;
  return inside;
}

}  // namespace

Result<Head, HeadError> read_head(std::string_view text) {
  std::size_t cut[4];
  std::size_t found = 0;
  for (std::size_t at = 0; found < 4; ++found, ++at) {
    at = text.find('\0', at);
    if (at == std::string_view::npos) break;
    cut[found] = at;
  }
  if (found < 3) return Err<HeadError>{{Json(), kMalformed}};
  Json id;
  {
    std::uint64_t number = 0;
    const char* begin = text.data() + cut[1] + 1;
    const char* end = text.data() + cut[2];
    auto [stop, ec] = std::from_chars(begin, end, number);
    if (begin != end && ec == std::errc() && stop == end) id = number;
  }
  if (found < 4) return Err<HeadError>{{id, kMalformed}};
  if (text.size() > kMaxRequestBytes) return Err<HeadError>{{id, kTooLarge}};

  const std::string_view field = text.substr(cut[2] + 1, cut[3] - cut[2] - 1);
  std::string name;
  if (auto plain = plain_name(field)) {
    name = *plain;
  } else {
    std::string copy(field);
    scan_json(copy, 0);
    Json command = Json::parse(copy, nullptr, false);
    if (command.is_discarded() || !command.is_string()) return Err<HeadError>{{id, kMalformed}};
    name = std::move(command.get_ref<std::string&>());
  }
  // No command has a name this long; the answer says so without echoing it.
  if (name.size() > kMaxCommandBytes)
    return Err<HeadError>{{id, "Command " + quoted_command(name) + " not found"}};

  Head head;
  head.token = text.substr(0, cut[0]);
  head.url = text.substr(cut[0] + 1, cut[1] - cut[0] - 1);
  head.id = std::move(id);
  head.command = std::move(name);
  head.body = text.substr(cut[3] + 1);
  return head;
}

std::optional<Gone> read_gone(std::string_view text) {
  auto notice = read_notice(text);
  if (!notice || notice->kind != Notice::Kind::Gone) return std::nullopt;
  return Gone{std::move(notice->token)};
}

std::optional<Notice> read_notice(std::string_view text) {
  // A request starts with its token, never with NUL.
  if (text.empty() || text[0] != '\0') return std::nullopt;
  const std::size_t cut = text.find('\0', 1);
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view kind = text.substr(1, cut - 1);
  const std::string_view token = text.substr(cut + 1);
  if (token.empty() || token.find('\0') != std::string_view::npos) return std::nullopt;
  Notice notice{Notice::Kind::Wait, std::string(token)};
  if (kind == kNoticeWait)
    notice.kind = Notice::Kind::Wait;
  else if (kind == kNoticeAway)
    notice.kind = Notice::Kind::Away;
  else if (kind == kNoticeGone)
    notice.kind = Notice::Kind::Gone;
  else
    return std::nullopt;
  return notice;
}

namespace {

constexpr std::string_view kBatchStart{"\0batch\0", 7};
constexpr std::string_view kCollectStart{"\0collect\0", 9};
static_assert(kBatchStart.substr(1, 5) == kNoticeBatch);
static_assert(kCollectStart.substr(1, 7) == kNoticeCollect);

}  // namespace

bool is_batch(std::string_view text) { return text.starts_with(kBatchStart); }

Result<std::vector<std::string_view>> read_batch(std::string_view text) {
  if (!is_batch(text)) return fail(kMalformed);
  text.remove_prefix(kBatchStart.size());
  std::vector<std::string_view> heads;
  for (;;) {
    if (heads.size() == kMaxBatchRequests) return fail(kMalformed);
    const std::size_t cut = text.find(kBatchSeparator);
    heads.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return heads;
}

std::optional<Collect> read_collect(std::string_view text) {
  if (!text.starts_with(kCollectStart)) return std::nullopt;
  text.remove_prefix(kCollectStart.size());
  const std::size_t cut = text.find('\0');
  if (cut == 0 || cut == std::string_view::npos) return std::nullopt;
  const std::string_view id = text.substr(cut + 1);
  if (id.empty() || id.size() > 20) return std::nullopt;
  for (char c : id)
    if (c < '0' || c > '9') return std::nullopt;
  return Collect{std::string(text.substr(0, cut)), std::string(id)};
}

std::string batch_item(const std::vector<std::string>& events, std::string_view answer) {
  std::size_t size = answer.size();
  for (const auto& event : events) size += event.size() + 1;
  std::string item;
  item.reserve(size);
  for (const auto& event : events) {
    item += event;
    item += kItemSeparator;
  }
  item += answer;
  return item;
}

std::string batch_item_unanswered(std::string_view message) {
  // A refusal may quote what the page wrote; a control character in it
  // could pass for a separator.
  std::string item(1, kLateMark);
  for (char c : message) item += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return item;
}

std::string batch_answer(const std::vector<std::string>& items) {
  std::size_t size = 0;
  for (const auto& item : items) size += item.size() + 1;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += kBatchSeparator;
    text += items[i];
  }
  return text;
}

Result<Payload> read_body(std::string body, Pieces* pieces, std::size_t head_bytes) {
  if (body.empty()) return fail(kMalformed);
  if (head_bytes > kMaxRequestBytes) return fail(kTooLarge);
  const char kind = body[0];
  if (kind == 'B') {
    if (pieces && pieces->count() != 0) return fail(kMalformed);
    gsize length = 0;
    // Decoded in place: the bytes never need more room than their text.
    auto* start = reinterpret_cast<guchar*>(g_base64_decode_inplace(&body[1], &length));
    return Payload(Bytes(start, start + length));
  }
  if (kind != 'J') return fail(kMalformed);
  // Most calls take no arguments: what the reader would make of `{}`, without
  // it. A placeholder cannot stand in it, so pieces beside it are another
  // request's, as the general path finds.
  if (body == "J{}") {
    if (pieces && pieces->count() != 0) return fail(kMalformed);
    return Payload(Json::object());
  }
  body.erase(0, 1);
  if (body.size() > kMaxJsonBytes) return fail(kTooLarge);
  // JSON text holds no NUL (one in a string is written as an escape), and
  // the reader takes one for the end of its input: whatever came after it
  // would be dropped unread instead of refused.
  if (body.find('\0') != std::string::npos) return fail(kMalformed);
  if (scan_json(body, kMaxDepth).depth > kMaxDepth) return fail(kTooDeep);
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return fail(kMalformed);
  std::string().swap(body);
  ORVANE_TRY(restore_pieces(value, pieces, kMaxRequestBytes - head_bytes));
  return Payload(std::move(value));
}

std::string quoted_command(std::string_view name) {
  if (name.size() <= kQuotedCommandBytes) return std::string(name);
  std::size_t cut = kQuotedCommandBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "...";
}

namespace {

// Writes the values nearly every answer holds (an id, a flag, a number, a
// short plain string, nothing) as the JSON writer would, without setting
// the writer up; false leaves `text` as it was, for the writer.
bool append_plain(std::string& text, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      text += "null";
      return true;
    case Json::value_t::boolean:
      text += value.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer: {
      char digits[24];
      const auto [end, ec] =
          value.is_number_unsigned()
              ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
              : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
      if (ec != std::errc()) return false;
      text.append(digits, end);
      return true;
    }
    case Json::value_t::string: {
      const std::string& string = value.get_ref<const std::string&>();
      // Printable ASCII needs no escape; anything else is the writer's.
      for (unsigned char c : string)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
      text += '"';
      text += string;
      text += '"';
      return true;
    }
    case Json::value_t::object:
    case Json::value_t::array:
      if (!value.empty()) return false;
      text += value.is_object() ? "{}" : "[]";
      return true;
    default:
      return false;
  }
}

void append_json(std::string& text, const Json& value) {
  if (append_plain(text, value)) return;
  text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string answer(const Json& id, bool ok, const Json& value) {
  // Written piece by piece: building a JSON object first would copy the
  // value, which may be the page's own.
  static constexpr std::string_view kOk = ",\"ok\":true,\"value\":";
  static constexpr std::string_view kNotOk = ",\"ok\":false,\"value\":";
  std::string text;
  text.reserve(64);
  text += "{\"id\":";
  append_json(text, id);
  text += ok ? kOk : kNotOk;
  append_json(text, value);
  text += '}';
  return text;
}

std::string event_message(std::string_view event, std::string_view payload) {
  std::string text = "{\"event\":";
  append_json(text, Json(event));
  text += ",\"payload\":";
  text += payload;
  text += '}';
  return text;
}

}  // namespace orvane::platform::wire
