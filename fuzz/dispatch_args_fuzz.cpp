// Argument decoding over any JSON the page could send, against rows of every
// argument kind. Decoding either fails with the row's error form or yields
// values of the declared types.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/channel/dispatch.h"

namespace {

using orvane::platform::ArgType;
using orvane::platform::Param;
using orvane::platform::Presence;

// Built on the first call and shared by later runs. The raw-bytes check at the end picks row 3 by
// position, so new rows belong after it.
const std::vector<std::vector<Param>>& rows() {
  static const std::vector<std::vector<Param>> table = {
      {},
      {{"text", ArgType::String, Presence::Required},
       {"lang", ArgType::String, Presence::Optional},
       {"rate", ArgType::F32, Presence::Optional, 1.0f}},
      {{"filename", ArgType::String, Presence::Required},
       {"total", ArgType::U64, Presence::Optional, std::uint64_t{0}}},
      {{"data", ArgType::String, Presence::Required}},
  };
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane::platform::Json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // With exceptions turned off, malformed text comes back as a discarded value, which ends the run
  // below.
  Json payload = Json::parse(text, nullptr, false);
  if (payload.is_discarded()) return 0;
  for (const auto& params : rows()) {
    auto args = orvane::platform::decode_args("fuzz_command", params, payload);
    if (!args) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (args.error().rfind("invalid args `", 0) != 0) std::abort();
      continue;
    }
    for (const auto& param : params) {
      const auto& value = args->raw(param.key);
      // Index 0 aborts only for a required parameter; an optional one without a default, such as
      // "lang", may hold it.
      if (param.presence == Presence::Required && value.index() == 0) std::abort();
    }
  }
  (void)orvane::platform::describe_json_value(payload);
  // Row 3 requires the string "data", which a raw byte body cannot name, so success aborts, even
  // though these bytes also parsed as JSON.
  auto bytes = orvane::platform::decode_args(
      "fuzz_command", rows()[3],
      orvane::platform::Payload(orvane::platform::Bytes(data, data + size)));
  if (bytes) std::abort();
  return 0;
}
