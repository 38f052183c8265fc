#pragma once
// https://url.spec.whatwg.org/#concept-ipv6
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser (input without the brackets).
Result<Ipv6Address> parse_ipv6(std::u32string_view input);

// https://url.spec.whatwg.org/#concept-ipv6-serializer (without the brackets).
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace orvane::url
