// The host request format as native code reads it, over any bytes: the head
// text, then pieces, each after the separator "\xff\xfe" (bytes no UTF-8
// text holds). Every request is either refused with one of the format's
// errors or read within its limits, no piece is read twice, and what is read
// can be written out as an answer. A notice is never also a request, and
// reads as exactly the kind and token it was written from; a batch splits
// into heads that join back into it, and no answer holds the characters a
// batch's answer is split at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/wire.h"

namespace {

using orvane::platform::Json;
namespace wire = orvane::platform::wire;

class FuzzPieces final : public wire::Pieces {
 public:
  explicit FuzzPieces(std::vector<std::string> texts) : m_texts(std::move(texts)) {}
  std::size_t count() const override { return m_texts.size(); }
  std::optional<std::string> take(std::size_t index) override {
    if (++m_taken[index] > 1) std::abort();
    if (index >= m_texts.size()) std::abort();  // the reader checks the range first
    return m_texts[index];
  }

 private:
  std::vector<std::string> m_texts;
  std::map<std::size_t, int> m_taken;
};

std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [value, depth] = todo.back();
    todo.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& item : *value) todo.push_back({&item, depth + 1});
  }
  return deepest;
}

bool is_format_error(const std::string& message) {
  return message == wire::kMalformed || message == wire::kTooLarge || message == wire::kTooDeep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t cut = input.find("\xff\xfe", at);
    parts.emplace_back(input.substr(at, cut == std::string_view::npos ? cut : cut - at));
    if (cut == std::string_view::npos) break;
    at = cut + 2;
  }
  std::string text = std::move(parts.front());
  parts.erase(parts.begin());
  const std::size_t head_bytes = text.size();

  if (wire::is_batch(text)) {
    // The heads, joined again, are the batch; none is a batch itself. (A
    // batch may also read as a head with no token: it is taken as a batch
    // first, so it never is one.)
    if (auto heads = wire::read_batch(text)) {
      if (heads->empty() || heads->size() > wire::kMaxBatchRequests) std::abort();
      std::string joined = std::string("\0batch\0", 7);
      for (std::size_t i = 0; i < heads->size(); ++i) {
        if (i) joined += wire::kBatchSeparator;
        joined += (*heads)[i];
        if ((*heads)[i].find(wire::kBatchSeparator) != std::string_view::npos) std::abort();
      }
      if (joined != text) std::abort();
    } else if (heads.error() != wire::kMalformed) {
      std::abort();
    }
    if (wire::read_notice(text) || wire::read_collect(text)) std::abort();
    return 0;
  }
  if (auto collect = wire::read_collect(text)) {
    if (std::string("\0collect\0", 9) + collect->token + '\0' + collect->id != text) std::abort();
    if (wire::read_notice(text) || wire::read_head(text)) std::abort();
    return 0;
  }

  if (auto notice = wire::read_notice(text)) {
    const char* kind = notice->kind == wire::Notice::Kind::Wait   ? "wait"
                       : notice->kind == wire::Notice::Kind::Away ? "away"
                                                                  : "gone";
    if (notice->token.empty() || std::string(1, '\0') + kind + '\0' + notice->token != text)
      std::abort();
    if (wire::read_gone(text).has_value() != (notice->kind == wire::Notice::Kind::Gone))
      std::abort();
    if (wire::read_head(text)) std::abort();
    return 0;
  }

  auto head = wire::read_head(std::move(text));
  if (!head) {
    const std::string& message = head.error().message;
    // As a batch's item, a refusal holds no separator but its own mark.
    const std::string item = wire::batch_item_unanswered(message);
    for (char mark : {wire::kBatchSeparator, wire::kItemSeparator, wire::kLateMark})
      if (item.find(mark, 1) != std::string::npos) std::abort();
    // A refusal of a name quotes at most the start of it.
    if (!is_format_error(message) && (message.rfind("Command ", 0) != 0 ||
                                      message.size() > 8 + wire::kQuotedCommandBytes + 3 + 10))
      std::abort();
    return 0;
  }
  if (head->command.size() > wire::kMaxCommandBytes) std::abort();

  FuzzPieces pieces(std::move(parts));
  auto payload = wire::read_body(std::move(head->body), &pieces, head_bytes);
  if (!payload) {
    if (!is_format_error(payload.error())) std::abort();
    return 0;
  }
  if (const auto* json = std::get_if<Json>(&*payload)) {
    if (depth_of(*json) > wire::kMaxDepth) std::abort();
    const std::string answer = wire::answer(head->id, true, *json);
    if (Json::parse(answer, nullptr, false).is_discarded()) std::abort();
    // A batch's answer is split at these; no answer may hold one.
    for (char mark : {wire::kBatchSeparator, wire::kItemSeparator, wire::kLateMark})
      if (answer.find(mark) != std::string::npos) std::abort();
  }
  return 0;
}
