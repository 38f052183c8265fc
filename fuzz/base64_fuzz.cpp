// The lenient base64 decoder on any bytes, into a buffer of exactly the
// advertised capacity (so a write past it is caught), checked against a
// plain character-at-a-time decoder of the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "update/base64.h"

namespace {

// Stops at the first "=", skips blanks and refuses other characters outside the alphabet. Bits
// left over at the end are dropped, so a lone "A" gives an empty result, not a failure.
std::optional<std::vector<std::uint8_t>> reference_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint16_t accumulator = 0;
  unsigned pending = 0;
  for (unsigned char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
      continue;
    else if (c == '=')
      break;
    else
      return std::nullopt;
    // At most 12 low bits are still needed here, so older ones may fall off the 16-bit value.
    accumulator = static_cast<std::uint16_t>((accumulator << 6) + v);
    if (pending < 2) {
      pending += 6;
    } else {
      // For "TW", 19 * 64 + 22 is 1238; shifted right by 4 it gives 77, the letter "M", with four
      // bits pending.
      pending -= 2;
      out.push_back(static_cast<std::uint8_t>(accumulator >> pending));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::update;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t capacity = base64_decode_capacity(size);
  auto out = std::make_unique<std::uint8_t[]>(capacity);
  auto produced = decode_base64_into(text, out.get());
  auto expected = reference_decode(text);
  // Both decoders must agree on refusal before their bytes are compared.
  if (produced.has_value() != expected.has_value()) std::abort();
  if (!produced) return 0;
  if (*produced > capacity || *produced != expected->size()) std::abort();
  // With nothing produced, memcmp is skipped, as an empty vector's data may be null.
  if (*produced && std::memcmp(out.get(), expected->data(), *produced) != 0) std::abort();
  return 0;
}
